/*
 * Builds the JSON objects zanread reports for a plug-in, a movie and a decoded frame, and prints
 * such an object as text. The describe functions only copy values out of what they are handed;
 * they open and decode nothing. Movie and frame share the attribute and colour helpers, so both
 * carry those keys in the same form. printText knows no key by name: it chooses a layout from each
 * value's JSON type, so a new key needs no change there.
 */
#include "Description.h"

#include "ImageFile.h"

#include <string>

namespace zanread {
namespace {

// Keyed by attribute name, so of two attributes with the same name the later one stays. Every
// value is text, numbers included.
Json attributesOf(const ZanFB::FrameBuffer& frame)
{
    // Made an object at once, so that a buffer without attributes reports an empty object and not
    // null.
    Json attributes = Json::object();
    for (const auto& attribute : frame.attributes()) {
        attributes[attribute->name()] = attribute->valueAsString();
    }
    return attributes;
}

void addColour(Json& out, const ZanFB::FrameBuffer& frame)
{
    out["primaryColorSpace"] = frame.primaryColorSpace();
    out["transferFunction"] = frame.transferFunction();
    // Eight floats or nothing: any other count is reported as null, so the key is there either way
    // and a reader of the JSON need not test for it.
    if (frame.primaries().size() == 8) {
        Json primaries = Json::array();
        for (float value : frame.primaries()) {
            primaries.push_back(floatAsDouble(value));
        }
        out["primaries"] = primaries;
    } else {
        out["primaries"] = nullptr;
    }
}

// Scalars as text: strings as they are, everything else as JSON writes it.
std::string scalarText(const Json& value)
{
    // Taken out as plain text, since dump() would put quotes around a string and escape characters
    // in it.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "yes" : "no";
    }
    if (value.is_null()) {
        return "none";
    }
    return value.dump();
}

} // namespace

Json describeFormats(const ZanMovie::MovieIO& io)
{
    Json out;
    out["name"] = io.name();
    out["version"] = io.version();
    out["about"] = io.about();
    // An explicit array, so that a plug-in listing no types still reports a list.
    Json types = Json::array();
    for (const auto& type : io.types()) {
        Json entry;
        entry["extension"] = type.extension;
        entry["description"] = type.description;
        entry["capabilities"] = type.capabilities;
        types.push_back(entry);
    }
    out["types"] = types;
    return out;
}

Json describeMovie(const ZanMovie::MovieInfo& info, int clipWidth, int clipHeight)
{
    Json out;
    out["width"] = info.width;
    out["height"] = info.height;
    out["fullWidth"] = info.fullWidth;
    out["fullHeight"] = info.fullHeight;
    out["clipWidth"] = clipWidth;
    out["clipHeight"] = clipHeight;
    out["offsetX"] = info.offsetX;
    out["offsetY"] = info.offsetY;
    out["pixelAspect"] = floatAsDouble(info.pixelAspect);
    out["numChannels"] = info.numChannels;
    out["dataType"] = dataTypeName(info.dataType);
    out["orientation"] = orientationName(info.orientation);
    out["start"] = info.start;
    out["end"] = info.end;
    out["inc"] = info.inc;
    out["fps"] = floatAsDouble(info.fps);
    out["video"] = info.video;
    out["audio"] = info.audio;
    out["audioSampleRate"] = info.audioSampleRate;
    // A movie has no decoded frame here, so its attributes and colour come from the proxy buffer
    // in its info.
    out["attributes"] = attributesOf(info.proxy);
    addColour(out, info.proxy);
    return out;
}

std::string orientationName(ZanFB::FrameBuffer::Orientation orientation)
{
    using FB = ZanFB::FrameBuffer;
    struct Entry
    {
        FB::Orientation orientation;
        const char* name;
    };
    static const Entry kNames[] = {
        {FB::TOPLEFT, "top-left"},
        {FB::BOTTOMLEFT, "bottom-left"},
    };
    for (const Entry& entry : kNames) {
        if (entry.orientation == orientation) {
            return entry.name;
        }
    }
    // An orientation outside the table is given as its enum number in text, so a value of 5 would
    // read "5".
    return std::to_string(static_cast<int>(orientation));
}

Json describeFrame(int requestedFrame, const ZanFB::FrameBuffer& frame)
{
    Json out;
    out["frame"] = requestedFrame;
    out["identifier"] = frame.identifier();
    out["width"] = frame.width();
    out["height"] = frame.height();
    out["numChannels"] = frame.numChannels();
    Json channels = Json::array();
    for (int c = 0; c < frame.numChannels(); ++c) {
        channels.push_back(frame.channelName(c));
    }
    out["channels"] = channels;
    // The enum's number here, where describeMovie gives the type's name under the same key.
    out["dataType"] = static_cast<int>(frame.dataType());
    out["planar"] = frame.isPlanar();
    out["rowBytes"] = frame.rowBytes();
    out["attributes"] = attributesOf(frame);
    addColour(out, frame);
    return out;
}

// Goes one level into objects and arrays; anything nested deeper reaches scalarText and is printed
// as compact JSON. Channels R, G and B give "channels: R G B".
void printText(std::ostream& out, const Json& object)
{
    for (const auto& [key, value] : object.items()) {
        if (value.is_object()) {
            out << key << ":\n";
            for (const auto& [name, member] : value.items()) {
                out << "  " << name << " = " << scalarText(member) << '\n';
            }
        } else if (value.is_array()) {
            out << key << ":";
            for (const Json& element : value) {
                if (element.is_object()) {
                    // Each object in an array starts a line of its own, its members as name=value
                    // separated by spaces; the key's line then holds just the key and colon.
                    out << "\n ";
                    for (const auto& [name, member] : element.items()) {
                        out << ' ' << name << '=' << scalarText(member);
                    }
                } else {
                    out << ' ' << scalarText(element);
                }
            }
            out << '\n';
        } else {
            out << key << ": " << scalarText(value) << '\n';
        }
    }
}

} // namespace zanread
