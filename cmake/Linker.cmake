# Link with lld when it is there: the plug-ins and the test programs are large
# shared objects with debug information, and lld links them several times
# faster than the default linker, on every core.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" BREVORA_HAS_LLD)
if(BREVORA_HAS_LLD)
    add_link_options(-fuse-ld=lld)
endif()
