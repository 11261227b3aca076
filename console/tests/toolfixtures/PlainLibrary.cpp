// A shared library that is no Qt plug-in at all.
extern "C" int nw_fixture_plain_library_answer()
{
    return 42;
}
