/* A loadable library without any of the native core's entry points. */
int pellum_foreign_library_marker(void)
{
    return 42;
}
