// One generation of an ASC MHL (version 2) history: the manifest of a
// folder's files and their XXH64 hashes, as XML, and the chain file that
// lists the generations with the C4 id of each manifest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zanread {

// How a file's hash came about: first hashed, re-hashed and equal, or
// re-hashed and different.
enum class HashAction
{
    Original,
    Verified,
    Failed,
};

struct MhlEntry
{
    std::string path; // relative to the folder, '/' between names
    std::uint64_t size = 0;
    std::string modified; // ISO 8601
    std::string xxh64;    // 16 lowercase hex digits; empty when the entry has none
    HashAction action = HashAction::Original;
    std::string hashDate; // ISO 8601
};

struct MhlManifest
{
    std::string creationDate; // ISO 8601
    std::string hostName;
    std::string toolName;
    std::string toolVersion;
    std::string process = "in-place"; // or "transfer"
    std::vector<MhlEntry> entries;
};

std::string manifestXml(const MhlManifest& manifest);

// Throws std::runtime_error naming what when xml is not a manifest.
MhlManifest parseManifest(const std::string& xml, const std::string& what);

// A generation as the chain file lists it.
struct ChainLink
{
    int sequence = 0;
    std::string manifest; // its file name in ascmhl/
    std::string c4;       // the C4 id of that file
};

std::string chainXml(const std::vector<ChainLink>& links);
std::vector<ChainLink> parseChain(const std::string& xml, const std::string& what);

// Whether text can stand in an XML document: valid UTF-8 without control
// characters XML 1.0 forbids.
bool isXmlText(const std::string& text);

} // namespace zanread
