// A small loadable module for the SharedLibrary tests.

extern "C" __attribute__((visibility("default"))) int zv_test_module_twice(int value)
{
    return value * 2;
}

// Built with hidden visibility by default: present in the file, not exported.
extern "C" int zv_test_module_hidden(int value)
{
    return value + 1;
}
