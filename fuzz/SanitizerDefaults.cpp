// What scripts/fuzz.sh sets for a run, built into the libFuzzer programs, so
// that replaying a finding or merging a corpus works as typed. libFuzzer
// brings libstdc++ in ahead of the shared ASan runtime; it defines no
// allocation function, so the order does not matter. The environment still
// overrides both.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:verify_asan_link_order=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return
#include "lsan_supp.inc"
        ;
}
