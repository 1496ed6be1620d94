// A decoder module built for another version of the decoder interface.
#include <r3ddecoder/DecoderInterface.h>

extern "C" __attribute__((visibility("default"))) const R3DDecoderInterface*
R3DDecoder_GetInterface()
{
    static const R3DDecoderInterface table = [] {
        R3DDecoderInterface t{};
        t.version = R3DDECODER_INTERFACE_VERSION + 1;
        t.size = sizeof(R3DDecoderInterface);
        return t;
    }();
    return &table;
}
