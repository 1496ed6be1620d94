// ASC MHL manifests and chain files: what is written reads back, and what
// is not a manifest is refused by name, never followed outside ascmhl/.

#include "MhlManifest.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using zanread::HashAction;

// The dates are written but not compared; each entry is checked for its path, size, hash and
// action.
TEST(MhlManifest, ReadsBackWhatItWritesWhateverTheNames)
{
    zanread::MhlManifest manifest;
    manifest.creationDate = "2024-05-14T13:32:07+00:00";
    manifest.hostName = "dit-cart";
    manifest.toolName = "zanread";
    manifest.toolVersion = "1.2";
    manifest.entries.push_back({"A001/A001_C001.r3d", 1234567, "2024-05-14T13:00:00+00:00",
                                "0123456789abcdef", HashAction::Verified,
                                "2024-05-14T13:32:07+00:00"});
    // The name holds what XML has to escape: an ampersand, angle brackets, quotes, a tab and a
    // line break. An XML parser turns a bare CR LF into a single LF, so the carriage return reads
    // back only if it was written as a character reference. The size of 0 and the empty dates are
    // the edge cases of the other fields.
    manifest.entries.push_back({"Ren\xc3\xa9"
                                "e & <\"takes\">\tone\r\ntwo.txt",
                                0, "", "fedcba9876543210", HashAction::Failed, ""});
    const zanread::MhlManifest read =
        zanread::parseManifest(zanread::manifestXml(manifest), "test");
    EXPECT_EQ(read.hostName, "dit-cart");
    EXPECT_EQ(read.toolVersion, "1.2");
    // The test never sets process, so this is the value a manifest gets by default.
    EXPECT_EQ(read.process, "in-place");
    ASSERT_EQ(read.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.entries[i].path, manifest.entries[i].path);
        EXPECT_EQ(read.entries[i].size, manifest.entries[i].size);
        EXPECT_EQ(read.entries[i].xxh64, manifest.entries[i].xxh64);
        EXPECT_EQ(read.entries[i].action, manifest.entries[i].action);
    }

    const std::vector<zanread::ChainLink> chain = {{1, "card_0001.mhl", "c4abc"},
                                                   {2, "card_0002.mhl", "c4def"}};
    const auto links = zanread::parseChain(zanread::chainXml(chain), "chain");
    // The size is asserted before links[1] is read, since indexing past the end of a vector is
    // undefined.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].sequence, 2);
    EXPECT_EQ(links[1].manifest, "card_0002.mhl");
    EXPECT_EQ(links[1].c4, "c4def");
}

TEST(MhlManifest, RefusesWhatIsNotAManifestOrAChain)
{
    const std::string hashlist = "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">";
    // The cases run from empty and cut-off text, through a root without the namespace and a
    // foreign root, to hashes that lack a path or a hash value. The message prints the XML, which
    // tells which case failed.
    for (const std::string& xml :
         {std::string(""), std::string("<hashlist"), std::string("<hashlist/>"),
          std::string("<other xmlns=\"urn:ASC:MHL:v2.0\"/>"),
          hashlist + "<hashes><hash><xxh64>00</xxh64></hash></hashes></hashlist>",
          hashlist + "<hashes><hash><path>a</path></hash></hashes></hashlist>",
          hashlist + "<hashes><hash><path size=\"x\">a</path></hash></hashes></hashlist>"}) {
        EXPECT_THROW(zanread::parseManifest(xml, "m.mhl"), std::runtime_error) << xml;
    }
    // A chain names manifests in ascmhl/ alone: nothing outside it is read.
    const std::string chain = "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">";
    // Each link has a sequence number and a c4 value, so the path is the only ground for refusing
    // it. The cases are a climb out of the folder, a subfolder, the parent itself and an empty
    // name.
    for (const char* path : {"../../etc/passwd", "sub/x.mhl", "..", ""}) {
        EXPECT_THROW(zanread::parseChain(chain + "<hashlist sequencenr=\"1\"><path>" + path +
                                             "</path><c4>c4</c4></hashlist></ascmhldirectory>",
                                         "chain"),
                     std::runtime_error)
            << path;
    }
    // Here the path is acceptable, and the link is refused for lacking its sequence number and c4
    // value.
    EXPECT_THROW(zanread::parseChain(chain + "<hashlist><path>a.mhl</path></hashlist>"
                                             "</ascmhldirectory>",
                                     "chain"),
                 std::runtime_error);
}

TEST(MhlManifest, ListsOnlyNamesThatAreXmlText)
{
    // A listed name must be valid UTF-8 made only of characters XML 1.0 allows. Refused are a lone
    // Latin-1 byte, an overlong slash (C0 AF), a surrogate (ED A0 80), a sequence cut after two of
    // its three bytes, and U+FFFE. Of the control characters, tab is allowed and bell is not.
    const struct
    {
        std::string name;
        bool listed;
    } names[] = {
        {"A001_C001.R3D", true},
        {"Ren\xc3\xa9"
         "e",
         true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x8e\xac.mov", true},
        {"Ren\xe9"
         "e",
         false},
        {"\xc0\xaf", false},
        {"\xed\xa0\x80", false},
        {"tab\tok", true},
        {"bell\x07", false},
        {"cut\xe2\x82", false},
        {"\xef\xbf\xbe", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(zanread::isXmlText(n.name), n.listed) << n.name;
    }
}

} // namespace
