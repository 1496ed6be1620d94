// The module's entry points: the host makes and disposes of the format
// descriptor through these two functions and nothing else.
#include "DozudI3Z.h"

extern "C" {

__attribute__((visibility("default"))) ZanMovie::MovieIO* create()
{
    return new ZanMovie::DozudI3ZIO();
}

__attribute__((visibility("default"))) void destroy(ZanMovie::MovieIO* descriptor)
{
    delete descriptor;
}

} // extern "C"
