// A loadable module that is not a decoder: it lacks the entry point.
extern "C" __attribute__((visibility("default"))) int R3DDecoder_SomethingElse()
{
    return 42;
}
