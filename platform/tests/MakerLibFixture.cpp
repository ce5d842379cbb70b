// A small library for the maker-library tests: two entries by name.
extern "C" {
__attribute__((visibility("default"))) int _Dsp(int id, const char* command)
{
    return id * 1000 + (command ? int(command[0]) : 0);
}
__attribute__((visibility("default"))) int Answer()
{
    return 42;
}
}
