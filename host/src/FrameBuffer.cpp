/*
 * Holds one image: pixel memory, layout, colour description, identifier text and named attributes.
 * restructure() and restructurePlanar() validate a requested shape, compute its sizes with
 * overflow checks and hand the result to adopt(), which alone decides between the caller's memory
 * and owned memory. m_pixels points at one or the other, and only m_ownedMemory is ever freed
 * here. Attributes sit in an ordered list with a name index beside it, and every change must keep
 * the two in step. Copies take the pixels into owned memory.
 */
#include <ZanFB/FrameBuffer.h>

#include "IdentifierStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace ZanFB {

namespace {

// Bytes per sample, indexed by DataType value; 0 marks a value that names no
// type. PACKED_10BIT's "sample" is the whole pixel.
constexpr std::array<std::size_t, 8> sampleBytesByType = {0, 1, 2, 4, 2, 4, 8, 4};

[[noreturn]] void reject(const std::string& operation, const std::string& reason)
{
    throw std::invalid_argument("FrameBuffer::" + operation + ": " + reason);
}

// Size arithmetic that refuses to wrap: a nonsense shape must be refused,
// not turned into a small allocation that the decoder then overruns.
std::size_t multiply(std::size_t a, std::size_t b, const char* operation)
{
    // Dividing first keeps the test itself from wrapping, and a zero factor is let through before
    // it can divide. If the largest value were 255, a = 16 would allow b up to 15 (240) and refuse
    // 16 (256).
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        reject(operation, "image size overflows");
    }
    return a * b;
}

std::size_t add(std::size_t a, std::size_t b, const char* operation)
{
    // The subtraction cannot wrap because a is never above the maximum, whereas testing a + b
    // afterwards would be too late.
    if (b > std::numeric_limits<std::size_t>::max() - a) {
        reject(operation, "image size overflows");
    }
    return a + b;
}

void checkOrientation(FrameBuffer::Orientation orientation, const char* operation)
{
    // An enum variable can hold a value outside its named constants through a cast, so the value
    // is checked before it is stored.
    if (orientation != FrameBuffer::BOTTOMLEFT && orientation != FrameBuffer::TOPLEFT) {
        reject(operation, "unknown orientation " + std::to_string(static_cast<int>(orientation)));
    }
}

void checkTotal(std::size_t bytes, const char* operation)
{
    // An image of exactly maxPixelBytes is still accepted.
    if (bytes > FrameBuffer::maxPixelBytes) {
        reject(operation, "image of " + std::to_string(bytes) + " bytes exceeds the limit of " +
                              std::to_string(FrameBuffer::maxPixelBytes));
    }
}

// Six channels become R, G, B, A, C4, C5: the number in a generated name is the channel's
// zero-based index. A packed pixel counts as one channel and so gets the single name "RGB".
std::vector<std::string> defaultChannelNames(int count, FrameBuffer::DataType type)
{
    if (type == FrameBuffer::PACKED_10BIT) {
        return {"RGB"};
    }
    static const char* const firstNames[] = {"R", "G", "B", "A"};
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.emplace_back(i < 4 ? std::string(firstNames[i]) : "C" + std::to_string(i));
    }
    return names;
}

// A subsampled plane keeps at least one sample per row and column of a
// non-empty image.
std::size_t planeExtent(int size, int sampling)
{
    // Division rounds down, so 5 samples at sampling 2 keep 2, while 1 at sampling 2 would give 0
    // and is raised to 1. Callers must have refused samplings below 1, since zero would divide by
    // zero here.
    if (size == 0) {
        return 0;
    }
    return static_cast<std::size_t>(std::max(1, size / sampling));
}

} // namespace

std::size_t FrameBuffer::bytesPerSample(DataType type)
{
    // A negative value turns into a huge index and fails the range test, so one comparison covers
    // both ends of the table.
    const auto index = static_cast<std::size_t>(type);
    if (index >= sampleBytesByType.size() || sampleBytesByType[index] == 0) {
        reject("bytesPerSample", "unknown data type " + std::to_string(static_cast<int>(type)));
    }
    return sampleBytesByType[index];
}

FrameBuffer::FrameBuffer() = default;

// Delegating to the default constructor completes the object first, so if copyFrom() throws, the
// destructor still runs and frees what was allocated.
FrameBuffer::FrameBuffer(const FrameBuffer& other) : FrameBuffer()
{
    copyFrom(other);
}

FrameBuffer& FrameBuffer::operator=(const FrameBuffer& other)
{
    copyFrom(other);
    return *this;
}

// Borrowed pixels and auxiliary data are left to the caller; only owned memory is released.
FrameBuffer::~FrameBuffer()
{
    releaseMemory();
}

// This pair must stay matched: both forward to the global operators, so an object made by one is
// freed by the other.
void* FrameBuffer::operator new(std::size_t size)
{
    return ::operator new(size);
}

void FrameBuffer::operator delete(void* memory) noexcept
{
    ::operator delete(memory);
}

// A fully checked layout, passed to adopt() as one value so that no member changes until every
// check has passed.
struct FrameBuffer::Shape
{
    int width, height;
    DataType dataType;
    Orientation orientation;
    bool planar;
    std::vector<std::string> channelNames;
    // Byte offset of each plane from the start of the pixels; an interleaved image has the single
    // offset 0.
    std::vector<std::size_t> planeOffsets;
    // pixelBytes covers the whole image, with padding, extra scanlines and all planes. rowBytes
    // includes scanline padding, and for planar images describes the first plane only.
    std::size_t pixelBytes, rowBytes;
};

// Memory is the caller's when externalMemory is given; otherwise the frame
// buffer keeps what it owns whenever the new shape fits in it.
void FrameBuffer::adopt(Shape&& shape, unsigned char* externalMemory, unsigned char* auxData)
{
    if (externalMemory != nullptr) {
        // Owned memory is dropped when borrowing starts, so m_ownedMemory is null for as long as
        // the pixels are the caller's.
        releaseMemory();
        m_pixels = externalMemory;
    } else {
        // The block never shrinks: after a 4000-byte image, a 1000-byte one reuses it and a later
        // 3000-byte one fits too. Reused memory is not cleared, so old pixels stay until
        // overwritten. Allocation precedes the member updates, so a failure leaves the old shape
        // in place.
        if (m_ownedMemory == nullptr || shape.pixelBytes > m_ownedBytes) {
            allocate(shape.pixelBytes);
        }
        m_pixels = m_ownedMemory;
    }
    m_width = shape.width;
    m_height = shape.height;
    m_dataType = shape.dataType;
    m_orientation = shape.orientation;
    m_planar = shape.planar;
    m_channelNames = std::move(shape.channelNames);
    m_planeOffsets = std::move(shape.planeOffsets);
    m_pixelBytes = shape.pixelBytes;
    m_rowBytes = shape.rowBytes;
    m_auxData = auxData;
}

void FrameBuffer::allocate(std::size_t bytes)
{
    // The new block is obtained before the old one is released. If this throws, the existing
    // pixels survive, at the cost of both blocks existing for a moment.
    auto* memory =
        static_cast<unsigned char*>(::operator new(bytes, std::align_val_t(memoryAlignment)));
    // Fresh memory is cleared once, so padding and rows no decoder writes
    // never hold stale bytes of another process' past.
    std::memset(memory, 0, bytes);
    releaseMemory();
    m_ownedMemory = memory;
    m_ownedBytes = bytes;
}

// Leaves m_pixels alone, so a caller that goes on using the object must point it somewhere valid
// afterwards, as adopt() and copyFrom() do. Nulling the members makes a second call harmless.
void FrameBuffer::releaseMemory() noexcept
{
    if (m_ownedMemory != nullptr) {
        ::operator delete(m_ownedMemory, std::align_val_t(memoryAlignment));
    }
    m_ownedMemory = nullptr;
    m_ownedBytes = 0;
}

// Shapes an interleaved image, over data when it is given and over owned memory when it is null.
// Both delete flags are ignored: data and auxData are never freed here. Every check comes before
// adopt(), so a refused shape leaves the frame buffer unchanged.
void FrameBuffer::restructure(int width, int height, int depth, int numChannels, DataType dataType,
                              unsigned char* data, const std::vector<std::string>* channelNames,
                              Orientation orientation, bool /*deleteOnDestruction*/,
                              int extraScanlines, int scanlinePadding, unsigned char* auxData,
                              bool /*deleteAuxOnDestruction*/)
{
    const char* const operation = "restructure";
    if (width < 0 || height < 0) {
        reject(operation, "negative size " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (depth != 0 && depth != 1) {
        reject(operation, "volume images are not supported (depth " + std::to_string(depth) + ")");
    }
    if (numChannels < 1) {
        reject(operation, "channel count " + std::to_string(numChannels) + " is below 1");
    }
    if (extraScanlines < 0 || scanlinePadding < 0) {
        reject(operation, "negative extra scanlines or scanline padding");
    }
    const std::size_t sampleBytes = bytesPerSample(dataType);
    checkOrientation(orientation, operation);
    if (dataType == PACKED_10BIT && numChannels != 1) {
        reject(operation,
               "a packed 10-bit pixel is one channel, not " + std::to_string(numChannels));
    }
    if (channelNames != nullptr && channelNames->size() != static_cast<std::size_t>(numChannels)) {
        reject(operation, std::to_string(channelNames->size()) + " channel names for " +
                              std::to_string(numChannels) + " channels");
    }

    // With 3 channels of 2 bytes a pixel takes 6 bytes; a width of 100 and 8 bytes of padding make
    // a row of 608. A height of 50 with 2 extra scanlines gives 52 rows and 31616 bytes in total.
    const std::size_t pixelSize =
        multiply(sampleBytes, static_cast<std::size_t>(numChannels), operation);
    const std::size_t rowBytes =
        add(multiply(static_cast<std::size_t>(width), pixelSize, operation),
            static_cast<std::size_t>(scanlinePadding), operation);
    // Two non-negative ints cannot wrap a size_t even at 32 bits, so this sum needs no checked
    // add.
    const std::size_t rows =
        static_cast<std::size_t>(height) + static_cast<std::size_t>(extraScanlines);
    const std::size_t totalBytes = multiply(rowBytes, rows, operation);
    checkTotal(totalBytes, operation);

    adopt({width, height, dataType, orientation, false,
           channelNames != nullptr ? *channelNames : defaultChannelNames(numChannels, dataType),
           std::vector<std::size_t>(1, 0), totalBytes, rowBytes},
          data, auxData);
}

// Lays the planes out one after another in owned memory, without padding between them. For 100x50
// at 1 byte per sample with samplings 1, 2, 2 in both directions, the planes take 5000, 1250 and
// 1250 bytes, the offsets are 0, 5000 and 6250, and the row size kept is 100.
void FrameBuffer::restructurePlanar(int width, int height, const std::vector<int>& xSamplings,
                                    const std::vector<int>& ySamplings,
                                    const std::vector<std::string>& channelNames, DataType dataType,
                                    Orientation orientation, int count)
{
    const char* const operation = "restructurePlanar";
    if (width < 0 || height < 0) {
        reject(operation, "negative size " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (count != 1) {
        reject(operation, "only one block of planes is supported, not " + std::to_string(count));
    }
    if (channelNames.empty()) {
        reject(operation, "no planes");
    }
    if (xSamplings.size() != channelNames.size() || ySamplings.size() != channelNames.size()) {
        reject(operation, "sampling lists and channel names differ in length");
    }
    const std::size_t sampleBytes = bytesPerSample(dataType);
    if (dataType == PACKED_10BIT) {
        reject(operation, "packed 10-bit pixels cannot be planar");
    }
    checkOrientation(orientation, operation);

    std::vector<std::size_t> planeOffsets;
    planeOffsets.reserve(channelNames.size());
    std::size_t totalBytes = 0;
    std::size_t firstRowBytes = 0;
    for (std::size_t i = 0; i < channelNames.size(); ++i) {
        if (xSamplings[i] < 1 || ySamplings[i] < 1) {
            reject(operation, "sampling of plane " + std::to_string(i) + " is below 1");
        }
        const std::size_t rowBytes =
            multiply(planeExtent(width, xSamplings[i]), sampleBytes, operation);
        if (i == 0) {
            firstRowBytes = rowBytes;
        }
        // The running total before this plane is added is where the plane starts.
        planeOffsets.push_back(totalBytes);
        totalBytes =
            add(totalBytes, multiply(rowBytes, planeExtent(height, ySamplings[i]), operation),
                operation);
        // Checked for each plane, so an oversized image is refused before anything is allocated.
        checkTotal(totalBytes, operation);
    }
    adopt({width, height, dataType, orientation, true, channelNames, std::move(planeOffsets),
           totalBytes, firstRowBytes},
          nullptr, nullptr);
}

const std::string& FrameBuffer::channelName(int index) const
{
    // The sign is tested before the cast below, which would turn -1 into a huge index.
    if (index < 0 || index >= numChannels()) {
        throw std::out_of_range("FrameBuffer::channelName: no channel " + std::to_string(index));
    }
    return m_channelNames[static_cast<std::size_t>(index)];
}

unsigned char* FrameBuffer::plane(int index)
{
    // Removing const is valid because this overload runs on a non-const object; the range checks
    // stay in one place.
    return const_cast<unsigned char*>(static_cast<const FrameBuffer&>(*this).plane(index));
}

const unsigned char* FrameBuffer::plane(int index) const
{
    if (index == 0 && m_planeOffsets.empty()) {
        return m_pixels; // never shaped
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_planeOffsets.size()) {
        throw std::out_of_range("FrameBuffer::plane: no plane " + std::to_string(index));
    }
    return m_pixels + m_planeOffsets[static_cast<std::size_t>(index)];
}

void FrameBuffer::setIdentifier(const std::string& identifier)
{
    // Assigned in place because the stream from idstream() appends to this same string; later
    // writes continue after the new text.
    m_identifier = identifier;
}

std::ostream& FrameBuffer::idstream()
{
    if (!m_idstream) {
        m_idstream = std::make_unique<IdentifierStream>(m_identifier);
    }
    // A failed earlier write would otherwise leave the error state set and silently swallow
    // everything written afterwards.
    m_idstream->clear();
    return *m_idstream;
}

void FrameBuffer::setPrimaries(float whiteX, float whiteY, float redX, float redY, float greenX,
                               float greenY, float blueX, float blueY)
{
    // The order is white, red, green, blue, each as x then y.
    m_primaries = {whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY};
}

void FrameBuffer::setPrimaryColorSpace(const std::string& name)
{
    m_primaryColorSpace = name;
}

void FrameBuffer::setTransferFunction(const std::string& name)
{
    m_transferFunction = name;
}

void FrameBuffer::clearColorDescription()
{
    m_primaries.clear();
    m_primaryColorSpace.clear();
    m_transferFunction.clear();
}

FBAttribute* FrameBuffer::findAttribute(const std::string& name) const
{
    // A labeller writes the same names in the same order on every frame, so
    // the attribute after the one last found is tried first: one name
    // compare instead of hashing the name, and memory touched in list order.
    const std::size_t next = m_nextLookup.load(std::memory_order_relaxed);
    // The remembered position is only a hint. It may be stale after a deletion or a copy, so both
    // range and name are checked before it is used. With A, B, C in the list, finding A stores 1,
    // and asking for B then hits at once.
    if (next < m_attributes.size() && m_attributes[next]->name() == name) {
        m_nextLookup.store(next + 1, std::memory_order_relaxed);
        return m_attributes[next].get();
    }
    const auto found = m_attributeIndex.find(name);
    if (found == m_attributeIndex.end()) {
        return nullptr;
    }
    m_nextLookup.store(found->second + 1, std::memory_order_relaxed);
    return m_attributes[found->second].get();
}

// Destroys the attribute, so the caller's pointer is dead afterwards. Null is ignored.
void FrameBuffer::deleteAttribute(FBAttribute* attribute)
{
    if (attribute == nullptr) {
        return;
    }
    const auto found = m_attributeIndex.find(attribute->name());
    // Compares the pointer as well as the name, so a same-named attribute of another frame buffer
    // is refused.
    if (found == m_attributeIndex.end() || m_attributes[found->second].get() != attribute) {
        throw std::invalid_argument("FrameBuffer::deleteAttribute: \"" + attribute->name() +
                                    "\" is not an attribute of this frame buffer");
    }
    const std::size_t position = found->second;
    // The index key is a view of the attribute's name, so the entry must go before the attribute
    // that owns the text.
    m_attributeIndex.erase(found);
    m_attributes.erase(m_attributes.begin() + static_cast<std::ptrdiff_t>(position));
    // Later attributes moved down by one: removing A from A, B, C leaves B at 0 and C at 1, and
    // the index must follow.
    for (std::size_t i = position; i < m_attributes.size(); ++i) {
        m_attributeIndex[m_attributes[i]->name()] = i;
    }
}

void FrameBuffer::clearAttributes()
{
    m_attributes.clear();
    m_attributeIndex.clear();
}

// Takes ownership. A replacement goes to the end of the list, not to the old position: adding a
// new A to A, B gives B, A.
void FrameBuffer::appendAttribute(std::unique_ptr<FBAttribute> attribute)
{
    if (!attribute) {
        throw std::invalid_argument("FrameBuffer: null attribute");
    }
    // Names are unique: the newest attribute of a name wins.
    if (FBAttribute* old = findAttribute(attribute->name())) {
        deleteAttribute(old);
    }
    // Room first, growing geometrically, so that the push_back after the
    // index entry cannot throw; a frame buffer gains hundreds of attributes
    // one by one, and growing by one each time would copy the list each time.
    if (m_attributes.size() == m_attributes.capacity()) {
        const std::size_t room = std::max<std::size_t>(16, 2 * m_attributes.capacity());
        m_attributes.reserve(room);
        m_attributeIndex.reserve(room);
    }
    // The key stays valid through the move below, since moving the unique_ptr does not move the
    // attribute it points to.
    m_attributeIndex.emplace(attribute->name(), m_attributes.size());
    m_attributes.push_back(std::move(attribute));
}

void FrameBuffer::copyFrom(const FrameBuffer& other)
{
    if (&other == this) {
        return;
    }
    // Copies first, so that a failure leaves this frame buffer as it was.
    AttributeList attributes;
    attributes.reserve(other.m_attributes.size());
    for (const auto& attribute : other.m_attributes) {
        attributes.push_back(attribute->copy());
    }
    // Rebuilt rather than copied: the keys must view the names of the new attributes, not those of
    // the source, which may be destroyed first.
    std::unordered_map<std::string_view, std::size_t> attributeIndex;
    attributeIndex.reserve(attributes.capacity());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        attributeIndex.emplace(attributes[i]->name(), i);
    }
    std::vector<std::string> channelNames = other.m_channelNames;
    std::vector<std::size_t> planeOffsets = other.m_planeOffsets;
    std::vector<float> primaries = other.m_primaries;
    std::string identifier = other.m_identifier;
    std::string primaryColorSpace = other.m_primaryColorSpace;
    std::string transferFunction = other.m_transferFunction;

    // Borrowed memory is never written by a copy: the copy owns its pixels.
    const bool borrowed = m_pixels != nullptr && m_pixels != m_ownedMemory;
    // Owned memory is reused when it is large enough; a source without pixels frees it only in the
    // other cases.
    if (borrowed || m_ownedMemory == nullptr || other.m_pixelBytes > m_ownedBytes) {
        if (other.m_pixelBytes > 0) {
            allocate(other.m_pixelBytes);
        } else {
            releaseMemory();
        }
    }
    m_pixels = m_ownedMemory;
    if (other.m_pixelBytes > 0 && other.m_pixels != nullptr) {
        std::memcpy(m_pixels, other.m_pixels, other.m_pixelBytes);
    }

    m_width = other.m_width;
    m_height = other.m_height;
    m_dataType = other.m_dataType;
    m_orientation = other.m_orientation;
    m_planar = other.m_planar;
    // Swapping cannot fail part-way, and the previous contents are freed when the locals go out of
    // scope.
    m_channelNames.swap(channelNames);
    m_planeOffsets.swap(planeOffsets);
    m_pixelBytes = other.m_pixelBytes;
    m_rowBytes = other.m_rowBytes;
    // The auxiliary pointer is not carried over; its size is unknown here, so it could not be
    // duplicated.
    m_auxData = nullptr;
    m_identifier.swap(identifier);
    m_primaries.swap(primaries);
    m_primaryColorSpace.swap(primaryColorSpace);
    m_transferFunction.swap(transferFunction);
    m_attributes.swap(attributes);
    m_attributeIndex.swap(attributeIndex);
}

} // namespace ZanFB
