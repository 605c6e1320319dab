// Linked into the test programs of a sanitizer build only. libdbus holds some allocations until
// the process ends; whether LeakSanitizer still finds a pointer to them at exit depends on when
// Qt's D-Bus thread stops, so runs failed at random on memory that is not ours to free.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
