/*
 * Writes the manifest and the chain file as XML text and reads them back into the same structs.
 * Writing is plain string building, with free text going through escaped; reading goes through
 * parseXml, where expat's callbacks build a tree of XmlElement that parseManifest and parseChain
 * then walk by element name. Elements the readers do not look for are passed over, while lacking
 * one they cannot do without throws std::runtime_error naming the document. isXmlText stands
 * apart: it tells whether a text can go into such a document, which escaped does not check.
 */
#include "MhlManifest.h"

#include <expat.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace zanread {
namespace {

// Written into new documents and demanded by parseXml of those read, so with another value the
// histories already on disk would be refused.
constexpr const char* kManifestNamespace = "urn:ASC:MHL:v2.0";
constexpr const char* kChainNamespace = "urn:ASC:MHL:DIRECTORY:v2.0";

struct ActionName
{
    HashAction action;
    const char* name;
};

// Used in both directions: actionName turns an action into its word, parseManifest a word into its
// action. An action left out here would be written as "original".
const ActionName kActions[] = {
    {HashAction::Original, "original"},
    {HashAction::Verified, "verified"},
    {HashAction::Failed, "failed"},
};

const char* actionName(HashAction action)
{
    for (const ActionName& entry : kActions) {
        if (entry.action == action) {
            return entry.name;
        }
    }
    return "original";
}

// Escapes text for use both between tags and inside double-quoted attributes. The input is gone
// through once, so the ampersand of a reference just added is not escaped again. Characters XML
// forbids pass through as they are; a text must satisfy isXmlText for the result to parse.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // As references, which a reader keeps as they are, where it
        // would turn the characters themselves into other white space.
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The parsed document: each element, its attributes, its text and the
// elements in it.
struct XmlElement
{
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<std::unique_ptr<XmlElement>> children;
    // Not owned. It stays valid as siblings are added, since the vector holds pointers and the
    // elements themselves do not move.
    XmlElement* parent = nullptr;

    const XmlElement* child(const std::string& named) const
    {
        for (const auto& c : children) {
            if (c->name == named) {
                return c.get();
            }
        }
        return nullptr;
    }
    // An absent attribute and an empty one both come back as an empty string, so callers cannot
    // tell them apart.
    std::string attribute(const std::string& named) const
    {
        const auto found = attributes.find(named);
        return found == attributes.end() ? std::string() : found->second;
    }
};

struct ParserDeleter
{
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

struct TreeBuilder
{
    std::unique_ptr<XmlElement> root;
    // The innermost element still open; null before the root starts and after it ends.
    XmlElement* current = nullptr;
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* builder = static_cast<TreeBuilder*>(data);
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    // Expat passes names and values in turn, ended by a null: name at i, value at i + 1. They
    // belong to the parser, hence the copies.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        element->attributes[attributes[i]] = attributes[i + 1];
    }
    element->parent = builder->current;
    XmlElement* made = element.get();
    if (builder->current == nullptr) {
        builder->root = std::move(element);
    } else {
        builder->current->children.push_back(std::move(element));
    }
    builder->current = made;
}

void XMLCALL endElement(void* data, const XML_Char*)
{
    auto* builder = static_cast<TreeBuilder*>(data);
    builder->current = builder->current->parent;
}

void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    auto* builder = static_cast<TreeBuilder*>(data);
    if (builder->current != nullptr) {
        // Expat may hand over one run of text in several calls, so each piece is appended; plain
        // assignment would keep just the last.
        builder->current->text.append(text, static_cast<std::size_t>(length));
    }
}

// Throws for text that is not well-formed XML whose root is rootName in
// the namespace given.
std::unique_ptr<XmlElement> parseXml(const std::string& xml, const char* rootName,
                                     const char* space, const std::string& what)
{
    // Without namespace processing, xmlns arrives as an ordinary attribute and names keep any
    // prefix, so the root test below accepts only documents that use it as the default namespace.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        throw std::runtime_error("out of memory reading " + what);
    }
    TreeBuilder builder;
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    // The whole document goes in as the final piece, so an element left open, or an empty text, is
    // an error here and not an unfinished parse.
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) !=
        XML_STATUS_OK) {
        throw std::runtime_error(
            what + " is not well-formed XML: " + XML_ErrorString(XML_GetErrorCode(parser.get())) +
            " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
    if (!builder.root || builder.root->name != rootName ||
        builder.root->attribute("xmlns") != space) {
        throw std::runtime_error(what + " is not an ASC MHL " + rootName + " of " + space);
    }
    return std::move(builder.root);
}

std::string textOf(const XmlElement* element)
{
    return element != nullptr ? element->text : std::string();
}

} // namespace

// Decodes one sequence at a time and checks its code point. The bytes C3 A9, for example, give 3
// from the lead and 0x29 from the next, so 3 * 64 + 0x29 = 0xE9, which is allowed. An empty text
// passes.
bool isXmlText(const std::string& text)
{
    // The smallest code each length of UTF-8 sequence may hold.
    static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // 0 marks a byte that cannot start a sequence: a continuation byte (80 to BF), C0 and C1,
        // which could only begin overlong forms, and F5 upward, which would pass 10FFFF.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xc2 && lead < 0xe0 ? 2
                                   : lead >= 0xe0 && lead < 0xf0 ? 3
                                   : lead >= 0xf0 && lead < 0xf5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // The mask keeps the lead's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
        // four.
        std::uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3f);
        }
        const bool control = code < 0x20 && code != '\t' && code != '\n' && code != '\r';
        // A valid lead can still give a bad code: E0 80 AF decodes to 0x2F, below the 0x800 a
        // three-byte form must reach, and ED A0 80 to the surrogate 0xD800.
        if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
            code == 0xfffe || code == 0xffff || control) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string manifestXml(const MhlManifest& manifest)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += std::string("<hashlist version=\"2.0\" xmlns=\"") + kManifestNamespace + "\">\n";
    xml += "  <creatorinfo>\n";
    xml += "    <creationdate>" + escaped(manifest.creationDate) + "</creationdate>\n";
    xml += "    <hostname>" + escaped(manifest.hostName) + "</hostname>\n";
    xml += "    <tool version=\"" + escaped(manifest.toolVersion) + "\">" +
           escaped(manifest.toolName) + "</tool>\n";
    xml += "  </creatorinfo>\n";
    xml += "  <processinfo>\n";
    xml += "    <process>" + escaped(manifest.process) + "</process>\n";
    xml += "  </processinfo>\n";
    xml += "  <hashes>\n";
    for (const MhlEntry& entry : manifest.entries) {
        xml += "    <hash>\n";
        xml += "      <path size=\"" + std::to_string(entry.size) + "\" lastmodificationdate=\"" +
               escaped(entry.modified) + "\">" + escaped(entry.path) + "</path>\n";
        xml += std::string("      <xxh64 action=\"") + actionName(entry.action) + "\" hashdate=\"" +
               escaped(entry.hashDate) + "\">" + entry.xxh64 + "</xxh64>\n";
        xml += "    </hash>\n";
    }
    xml += "  </hashes>\n";
    xml += "</hashlist>\n";
    return xml;
}

MhlManifest parseManifest(const std::string& xml, const std::string& what)
{
    const std::unique_ptr<XmlElement> root = parseXml(xml, "hashlist", kManifestNamespace, what);
    MhlManifest manifest;
    if (const XmlElement* creator = root->child("creatorinfo")) {
        manifest.creationDate = textOf(creator->child("creationdate"));
        manifest.hostName = textOf(creator->child("hostname"));
        if (const XmlElement* tool = creator->child("tool")) {
            manifest.toolName = tool->text;
            manifest.toolVersion = tool->attribute("version");
        }
    }
    // With no processinfo the struct's default process stands; with one that lacks a process, it
    // becomes empty.
    if (const XmlElement* process = root->child("processinfo")) {
        manifest.process = textOf(process->child("process"));
    }
    const XmlElement* hashes = root->child("hashes");
    if (hashes == nullptr) {
        return manifest;
    }
    for (const auto& hash : hashes->children) {
        if (hash->name != "hash") {
            continue; // directory hashes
        }
        const XmlElement* path = hash->child("path");
        if (path == nullptr || path->text.empty()) {
            throw std::runtime_error(what + " has a hash without a path");
        }
        MhlEntry entry;
        entry.path = path->text;
        entry.modified = path->attribute("lastmodificationdate");
        // stoull throws for an absent size, which reads as empty, as well as for one that is no
        // number or too large.
        try {
            entry.size = std::stoull(path->attribute("size"));
        } catch (const std::exception&) {
            throw std::runtime_error(what + " gives " + entry.path + " no size");
        }
        // An entry with no xxh64 element is kept with an empty hash. An action that is absent or
        // unknown leaves the entry Original.
        if (const XmlElement* xxh64 = hash->child("xxh64")) {
            entry.xxh64 = xxh64->text;
            entry.hashDate = xxh64->attribute("hashdate");
            for (const ActionName& action : kActions) {
                if (xxh64->attribute("action") == action.name) {
                    entry.action = action.action;
                }
            }
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

std::string chainXml(const std::vector<ChainLink>& links)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += std::string("<ascmhldirectory xmlns=\"") + kChainNamespace + "\">\n";
    for (const ChainLink& link : links) {
        xml += "  <hashlist sequencenr=\"" + std::to_string(link.sequence) + "\">\n";
        xml += "    <path>" + escaped(link.manifest) + "</path>\n";
        xml += "    <c4>" + escaped(link.c4) + "</c4>\n";
        xml += "  </hashlist>\n";
    }
    xml += "</ascmhldirectory>\n";
    return xml;
}

// Links keep the order of the document; their numbers are not compared with one another here, and
// an absent c4 becomes an empty string.
std::vector<ChainLink> parseChain(const std::string& xml, const std::string& what)
{
    const std::unique_ptr<XmlElement> root =
        parseXml(xml, "ascmhldirectory", kChainNamespace, what);
    std::vector<ChainLink> links;
    for (const auto& hashlist : root->children) {
        if (hashlist->name != "hashlist") {
            continue;
        }
        ChainLink link;
        try {
            link.sequence = std::stoi(hashlist->attribute("sequencenr"));
        } catch (const std::exception&) {
            throw std::runtime_error(what + " has a generation without a number");
        }
        link.manifest = textOf(hashlist->child("path"));
        link.c4 = textOf(hashlist->child("c4"));
        // The manifest lies directly in ascmhl/, so a name with a slash, or one that is a
        // directory itself, would lead elsewhere. An absent path reads as empty and is refused
        // too.
        if (link.manifest.empty() || link.manifest.find('/') != std::string::npos ||
            link.manifest == "." || link.manifest == "..") {
            throw std::runtime_error(what + " names generation " + std::to_string(link.sequence) +
                                     " by no plain file name");
        }
        links.push_back(std::move(link));
    }
    return links;
}

} // namespace zanread
