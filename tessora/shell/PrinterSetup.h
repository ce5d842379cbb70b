// The print set-up dialog, through the prompt seam.
#pragma once

class QPrinter;

// The print dialog (no page range, no selection) on `printer`, which is set
// to the default printer first when it names none. True when accepted with a
// usable printer; the copy count stays in the printer.
bool PrinterSetup(QPrinter& printer, void* owner = nullptr);
