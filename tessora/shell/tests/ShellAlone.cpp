// Links the shell and its own pages whole, with nothing that stands above
// them: a shell file that calls into the instruments, the machines or the
// pages leaves a symbol undefined here and breaks this link. Running it
// only says that it was linked.
int main()
{
    return 0;
}
