// An image in memory: its shape, its pixel memory, its colour description,
// an identifier by which a cache may know it, and an ordered list of named
// attributes.
//
// Pixel memory is aligned to 64 bytes. Rows follow one another packed: a
// row's byte length (rowBytes) is width times the pixel size, plus only the
// padding a caller asks for in restructure -- what a decoder that writes
// packed rows, as RED's SDK does, needs. Reshaping to a shape whose memory
// fits what the frame buffer already owns keeps that memory.
#pragma once

#include <ZanExc/Api.h>
#include <ZanFB/FBAttribute.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace ZanFB {

class ZAN_API FrameBuffer
{
  public:
    // Sample types. PACKED_10BIT is one 32-bit word per pixel holding red in
    // bits 31-22, green in 21-12 and blue in 11-2 (DPX method B).
    enum DataType
    {
        UCHAR = 1,
        USHORT = 2,
        UINT = 3,
        HALF = 4,
        FLOAT = 5,
        DOUBLE = 6,
        PACKED_10BIT = 7,
    };

    enum Orientation
    {
        BOTTOMLEFT = 0, // first row at the bottom
        TOPLEFT = 1,    // first row at the top
    };

    using AttributeList = std::vector<std::unique_ptr<FBAttribute>>;

    static constexpr std::size_t memoryAlignment = 64;
    // The largest picture a frame buffer describes (16 GiB); larger shapes
    // are refused rather than allocated.
    static constexpr std::size_t maxPixelBytes = std::size_t(1) << 34;

    // Bytes of one pixel of one channel of an interleaved image, and of a
    // whole packed pixel for PACKED_10BIT.
    static std::size_t bytesPerSample(DataType type);

    FrameBuffer();
    FrameBuffer(const FrameBuffer& other);
    FrameBuffer& operator=(const FrameBuffer& other);
    ~FrameBuffer();

    // Frame buffers are made by the host library's own allocator, so that a
    // module can hand one to the host and the host can delete it.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;

    // Interleaved shape. With data null the frame buffer allocates and owns
    // its pixel memory; otherwise it uses the caller's memory, which it never
    // frees and which must hold height + extraScanlines rows of rowBytes.
    // channelNames null names the channels "R", "G", "B", "A" in order, then
    // "C4", "C5", ...; a PACKED_10BIT image is one channel, "RGB". depth must
    // be 0 or 1. extraScanlines adds rows of memory below the picture and
    // scanlinePadding adds bytes to the end of every row. The two
    // flags are not consulted: memory the frame buffer allocates it frees,
    // caller memory and auxData it never frees. Invalid or oversized shapes
    // throw std::invalid_argument and leave the frame buffer unchanged.
    void restructure(int width, int height, int depth, int numChannels, DataType dataType,
                     unsigned char* data, const std::vector<std::string>* channelNames,
                     Orientation orientation, bool deleteOnDestruction, int extraScanlines,
                     int scanlinePadding, unsigned char* auxData, bool deleteAuxOnDestruction);

    // Planar shape: one plane per channel, plane i subsampled by
    // xSamplings[i] and ySamplings[i] (width / xSamplings[i] by
    // height / ySamplings[i], at least 1), rows packed, the planes one after
    // another without gaps in one block of owned memory. rowBytes() is plane
    // 0's row length. Only a count of 1 (one block) is supported.
    void restructurePlanar(int width, int height, const std::vector<int>& xSamplings,
                           const std::vector<int>& ySamplings,
                           const std::vector<std::string>& channelNames, DataType dataType,
                           Orientation orientation, int count);

    // Shape and memory.
    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    int numChannels() const noexcept { return static_cast<int>(m_channelNames.size()); }
    const std::string& channelName(int index) const;
    DataType dataType() const noexcept { return m_dataType; }
    Orientation orientation() const noexcept { return m_orientation; }
    bool isPlanar() const noexcept { return m_planar; }
    unsigned char* pixels() noexcept { return m_pixels; }
    const unsigned char* pixels() const noexcept { return m_pixels; }
    std::size_t pixelBytes() const noexcept { return m_pixelBytes; }
    std::size_t rowBytes() const noexcept { return m_rowBytes; }
    // Start of plane i of a planar frame buffer (plane 0 of an interleaved one).
    unsigned char* plane(int index);
    const unsigned char* plane(int index) const;
    unsigned char* auxData() noexcept { return m_auxData; }

    // Identifier: setIdentifier replaces it, text written to idstream() is
    // appended to it at once (no flush needed). The stream writes numbers in
    // the classic locale.
    void setIdentifier(const std::string& identifier);
    const std::string& identifier() const noexcept { return m_identifier; }
    std::ostream& idstream();

    // Colour description.
    void setPrimaries(float whiteX, float whiteY, float redX, float redY, float greenX,
                      float greenY, float blueX, float blueY);
    void setPrimaryColorSpace(const std::string& name);
    void setTransferFunction(const std::string& name);
    // Forgets all three: the frame buffer describes no colour, as a new one.
    void clearColorDescription();
    // The eight values in the order of setPrimaries, or empty when never set.
    const std::vector<float>& primaries() const noexcept { return m_primaries; }
    const std::string& primaryColorSpace() const noexcept { return m_primaryColorSpace; }
    const std::string& transferFunction() const noexcept { return m_transferFunction; }

    // Attributes, in the order they were first made.
    const AttributeList& attributes() const noexcept { return m_attributes; }
    FBAttribute* findAttribute(const std::string& name) const;
    void deleteAttribute(FBAttribute* attribute);
    void clearAttributes();

    // Replaces any attribute of that name by a new one, appended last.
    template <class T> TypedFBAttribute<T>* newAttribute(const std::string& name, T value);

    // The assignable value of the attribute of that name; when there is none,
    // or it holds another type, a new one with a default value is made first.
    template <class T> T& attribute(const std::string& name);

    // Makes this frame buffer a deep copy of other: shape, pixels (into
    // memory this frame buffer owns), identifier, colour description and
    // every attribute in order. The auxiliary pointer is not copied.
    void copyFrom(const FrameBuffer& other);

  private:
    // A checked shape, taken over in one step once nothing can throw.
    struct Shape;
    void adopt(Shape&& shape, unsigned char* externalMemory, unsigned char* auxData);
    void allocate(std::size_t bytes);
    void releaseMemory() noexcept;
    void appendAttribute(std::unique_ptr<FBAttribute> attribute);

    int m_width = 0;
    int m_height = 0;
    DataType m_dataType = UCHAR;
    Orientation m_orientation = TOPLEFT;
    bool m_planar = false;
    std::vector<std::string> m_channelNames;
    std::vector<std::size_t> m_planeOffsets;

    unsigned char* m_pixels = nullptr;      // start of the picture
    std::size_t m_pixelBytes = 0;           // bytes of the picture
    std::size_t m_rowBytes = 0;             // bytes of one row, the caller's padding included
    unsigned char* m_ownedMemory = nullptr; // memory this frame buffer allocated
    std::size_t m_ownedBytes = 0;
    unsigned char* m_auxData = nullptr;

    std::string m_identifier;
    class IdentifierStream;
    std::unique_ptr<IdentifierStream> m_idstream;

    std::vector<float> m_primaries;
    std::string m_primaryColorSpace;
    std::string m_transferFunction;

    AttributeList m_attributes;
    // Keys view the names held by the attributes themselves.
    std::unordered_map<std::string_view, std::size_t> m_attributeIndex;
    // The position after the attribute last found, tried before the index.
    // Atomic so that lookups on a shared frame buffer stay const-safe; any
    // value is harmless, since the name is compared before it is used.
    mutable std::atomic<std::size_t> m_nextLookup{0};
};

template <class T> TypedFBAttribute<T>* FrameBuffer::newAttribute(const std::string& name, T value)
{
    auto attribute = std::make_unique<TypedFBAttribute<T>>(name, std::move(value));
    TypedFBAttribute<T>* result = attribute.get();
    appendAttribute(std::move(attribute));
    return result;
}

template <class T> T& FrameBuffer::attribute(const std::string& name)
{
    if (FBAttribute* found = findAttribute(name)) {
        // TypedFBAttribute is final, so an exact type match is the whole
        // test, and cheaper than a dynamic_cast on every labelled item.
        if (typeid(*found) == typeid(TypedFBAttribute<T>)) {
            return static_cast<TypedFBAttribute<T>*>(found)->value();
        }
    }
    return newAttribute<T>(name, T())->value();
}

// The host's image record: shape and sample layout of an image, and a proxy
// frame buffer that carries its attributes.
struct ZAN_API FBInfo
{
    int width = 0;
    int height = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    float pixelAspect = 1.0f;
    int numChannels = 0;
    FrameBuffer::DataType dataType = FrameBuffer::UCHAR;
    FrameBuffer::Orientation orientation = FrameBuffer::TOPLEFT;
    FrameBuffer proxy;
};

} // namespace ZanFB
