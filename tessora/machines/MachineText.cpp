/*
 * Gets a machine text by its number, first from the application's translated table and, when that
 * gives nothing, from the English texts built in here. Filling works on the text so found: the
 * caller's values, already turned into strings, replace the marks from left to right by plain
 * substitution, with no printf call. Nothing is kept between calls, and a number unknown to both
 * sources gives an empty string.
 */
#include "tessora/machines/MachineText.h"

#include "tessora/core/TessoraApp.h"

namespace {

// The result points to a string literal, so it stays valid for the whole run and is not null: a
// number without a case gives "". The case order has no meaning. A text with marks is a contract
// with its callers, because the values go in by position alone.
const char* Fallback(int n)
{
    switch (n) {
    case 9:
        return "Cancel";
    // GECOTCP and NIT
    case 67:
        return "Error";
    case 381:
        return "Number of cans to dispense:";
    case 432:
        return "The machine has recovered from the error.";
    case 433:
        return "The machine could not recover from the error.";
    case 439:
        return "The machine did not carry out the operation.";
    case 5141:
        return "the canister lies beyond the 24 positions the NIT machine takes";
    case 33:
        return "Base";
    case 45:
        return "Tessora";
    case 54:
        return "Can shelf";
    case 68:
        return "Insert the can";
    case 69:
        return "no canister holds this colorant";
    case 75:
        return "the canister would run empty";
    case 76:
        return "Some canisters fall below their reserve. Dispense anyway?";
    case 94:
        return "OK";
    case 137:
        return "Lower the shelf";
    case 138:
        return "Ignore";
    case 140:
        return "No can was found on the shelf.";
    case 141:
        return "Initialise the dispenser?";
    case 142:
        return "Raise the shelf";
    case 143:
        return "Move the shelf to...";
    case 161:
        return "Agitation and recirculation";
    case 162:
        return "Agitation";
    case 163:
        return "Recirculation";
    case 164:
        return "Duration:";
    case 165:
        return "Repeat every:";
    case 166:
        return "sec.";
    case 167:
        return "min.";
    case 188:
        return "Take any can off the shelf, then press OK.";
    // The can size comes first and the unit second: the values "2.5" and "l" give "Dispense the
    // formula for a can of 2.5 l?".
    case 208:
        return "Dispense the formula for a can of %g %s?";
    case 334:
        return "Choice of the dispensing machine";
    case 366:
        return "Open the machine %s?";
    case 139:
        return "The dispenser is not ready.";
    case 407:
        return "Dispense mode";
    case 408:
        return "Gravimetric";
    case 409:
        return "Volumetric";
    case 410:
        return "Repeated volumetric";
    case 56:
        return "Bringing the canister to its fill place...";
    case 57:
        return "Purging...";
    case 81:
        return "Setting the canister level...";
    // The colon behind %d stays in the message, since a mark is exactly two characters long.
    case 338:
        return "Machine error %d: %s";
    case 418:
        return "Dispensing...";
    case 455:
        return "Cannot find or create %s";
    case 457:
        return "Waiting for the program to be ready...";
    case 458:
        return "Resetting the machine...";
    case 459:
        return "Opening the service window...";
    case 461:
        return "Asking the program version...";
    case 464:
        return "Reading the canister table...";
    case 49:
        return "Calibrating the canisters...";
    case 460:
        return "Opening the manual commands...";
    case 462:
        return "The machine refused the formula (%d): %s";
    // The canister and tinting pages.
    case 70:
        return "Canister";
    case 71:
        return "Colorant";
    case 72:
        return "Capacity";
    case 73:
        return "Reserve";
    case 74:
        return "Level";
    case 82:
        return "No canister is selected. Purge every canister that holds a colorant?";
    case 83:
        return "No canister is selected. Fill every canister that holds a colorant?";
    case 84:
        return "Set up";
    case 85:
        return "No canister is selected. Set the capacity, reserve and level of every canister?";
    case 86:
        return "All";
    case 99:
        return "cc";
    // What is in a can that did not get its whole formula, and a fill
    // that did not fit.
    case 5600:
        return "The can did not receive the whole formula. What is in it:";
    // All three marks take values by position, so a reworded text has to keep their order; a
    // translation cannot swap them.
    case 5601:
        return "%s: %s of %s";
    // Takes four values, the last being the missing amount. With only three given, the final %s
    // would stay visible in the message.
    case 5602:
        return "%s: %s of %s, %s missing";
    case 5603:
        return "The can is not booked as a dispensed colour.";
    case 5604:
        return "Not everything fitted in the canisters:";
    case 5605:
        return "Canister %s (%s): %s did not fit";
    case 5606:
        return "These colorants of the formula round to 0 on %s and would be left out:";
    case 5607:
        return "Every colorant of the formula rounds to 0 on %s: nothing is dispensed.";
    case 5608:
        return "Dispense the rest?";
    case 5609:
        return "%s: unknown, the machine did not report the dose of %s";
    case 100:
        return "How to fill the canister:";
    case 101:
        return "Add";
    case 102:
        return "Set the level to";
    case 103:
        return "Fill to the maximum";
    case 189:
        return "(none)";
    case 329:
        return "Tinting machine";
    case 330:
        return "Canisters";
    case 348:
        return "no colorant";
    case 358:
        return "Fill canister %d (%s) now?";
    // Numbers without an English text end here, and a caller then gets an empty string.
    default:
        return "";
    }
}

} // namespace

// The table is asked on each call, so a text replaced in it shows at the next call.
std::string MachineText(int n)
{
    // Without an application the table is passed over and the English text serves.
    if (CTessoraApp* app = TheApp()) {
        const std::string& t = app->GetText(n);
        // An empty entry counts as missing, so a gap in a translation shows English and not a
        // blank label. The text is copied on return, so the caller does not depend on the table's
        // own string.
        if (!t.empty())
            return t;
    }
    return Fallback(n);
}

// The letter of a mark is not compared with its value, as all values are strings: %g, %d and %s
// behave alike. Surplus values are dropped, and surplus marks stay in the text as written.
std::string MachineTextFilled(int n, const std::vector<std::string>& values)
{
    std::string t = MachineText(n);
    // The search for the next mark starts here, always behind the value last put in.
    size_t from = 0;
    for (const std::string& v : values) {
        size_t p = t.find('%', from);
        // Passes over a percent sign that is last in the text or not followed by s, d or g. In
        // "50% of %s" the first sign is followed by a blank and stays. Marks with a width or
        // precision, such as %5d, are not recognised either.
        while (p != std::string::npos && (p + 1 >= t.size() || std::string("sdg").find(t[p + 1]) == std::string::npos))
            p = t.find('%', p + 1);
        if (p == std::string::npos)
            break;
        t.replace(p, 2, v);
        // Going on behind the inserted value keeps a "%s" inside that value from being filled in
        // turn. With "%s: %s of %s" and "Red" as first value, the text becomes "Red: %s of %s" and
        // the search goes on at 3.
        from = p + v.size();
    }
    return t;
}
