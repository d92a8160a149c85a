// Identification an archivist can trust: jwconvert --identify, file(1) with the shipped magic and
// the shipped shared-mime-info package agree on what is a document, and files of other formats
// that pass the header check by chance are named for what they are.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "tests/support/documents.h"

namespace jw {
namespace {

const fs::path kMagic = fs::path(JW_SOURCE_DIR) / "data/justwrite.magic";
const fs::path kMimePackage = fs::path(JW_SOURCE_DIR) / "data/jwfilter-mime.xml";

std::vector<std::uint8_t> Padded(std::string head, std::size_t size = 4096) {
  head.resize(std::max(head.size(), size), '\0');
  return {head.begin(), head.end()};
}

class FileType : public Cli {
 protected:
  // Files of other formats whose bytes 8 to 11 pass the header check (a small number, then three
  // zeros), each with the format jwconvert must name.
  std::vector<std::pair<fs::path, std::string>> NonDocuments() {
    const auto letter = Write("letter.jw", test::Letter());
    const fs::path docx = dir_ / "letter.docx";
    EXPECT_EQ(Run({"-o", docx.string(), letter.string()}).exitCode, 0);
    fs::remove(letter);
    return {
        {Write("word97.doc", Padded(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))), "ole2"},
        {docx, "zip"},
        {Write("scan.pdf", Padded("%PDF-1.4\n\0\0\0")), "pdf"},
        {Write("memo.rtf", Padded("{\\rtf1\0\0\0\0")), "rtf"},
        {Write("program", Padded(std::string("\x7F"
                                             "ELF\2\1\1\0\0\0\0\0",
                                             12))),
         "elf"},
        {Write("setup.exe", Padded(std::string("MZ\x90\0\3\0\0\0\4\0\0\0", 12))), "pe"},
        {Write("zeros.bin", Padded("")), ""},
    };
  }
  static std::string FileSays(const fs::path& p) {
    return RunProcess({"/usr/bin/file", "-b", "-m", kMagic.string(), p.string()}).out;
  }
};

TEST_F(FileType, FilesOfOtherFormatsAreNotCalledDamagedDocuments) {
  for (const auto& [path, looksLike] : NonDocuments()) {
    SCOPED_TRACE(path.filename().string());
    const auto r = Run({"--identify", "--json", path.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    const auto record = nlohmann::json::parse(r.out);
    EXPECT_EQ(record["status"], "not-this-format");
    EXPECT_EQ(record.value("looksLike", ""), looksLike);
    const auto converted = Run({path.string()});
    EXPECT_EQ(converted.exitCode, 3);
    EXPECT_NE(converted.err.find(path.string() + ": not a JustWrite or Q&A Write document"),
              std::string::npos)
        << converted.err;
    if (!looksLike.empty()) {
      EXPECT_NE(converted.err.find("(it looks like "), std::string::npos) << converted.err;
    }
    EXPECT_EQ(FileSays(path).find("JustWrite"), std::string::npos) << FileSays(path);
  }
  const auto damaged = Write("damaged.jw", test::DamagedStructure());
  EXPECT_EQ(Run({"--identify", damaged.string()}).exitCode, 4)
      << "a file with the structure, damaged, is still a damaged document";
}

// file(1) names a file a document exactly when jwconvert takes it for one, damaged or not: on
// the samples and on every file of the hostile corpus.
TEST_F(FileType, FileWithTheShippedMagicAgreesWithJwconvert) {
  std::vector<fs::path> files;
  for (const char* dir : {"samples", "tests/hostile/corpus"})
    for (const auto& e : fs::directory_iterator(fs::path(JW_SOURCE_DIR) / dir))
      if (e.path().extension() == ".jw") files.push_back(e.path());
  ASSERT_GT(files.size(), 40u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const int identified = Run({"--identify", path.string()}).exitCode;
    const std::string said = FileSays(path);
    EXPECT_EQ(said.rfind("JustWrite/Q&A Write document", 0) == 0, identified != 3) << said;
    if (identified == 0) {
      const auto record = nlohmann::json::parse(Run({"--identify", "--json", path.string()}).out);
      EXPECT_EQ(said, fmt::format("JustWrite/Q&A Write document, layout version {}\n",
                                  record["layoutVersion"].get<int>()));
      EXPECT_EQ(record["mimeType"], fmt::format("application/x-justwrite; version={}",
                                                record["layoutVersion"].get<int>()));
      const auto mime =
          RunProcess({"/usr/bin/file", "-b", "--mime-type", "-m", kMagic.string(), path.string()});
      EXPECT_EQ(mime.out, "application/x-justwrite\n");
    }
  }
}

// The shared-mime-info package, installed into a data directory of its own, makes the desktop's
// MIME lookup (xdg-mime, as file managers use) recognise a document by its content.
TEST_F(FileType, TheMimePackageIsRecognisedByTheDesktop) {
  const fs::path data = dir_ / "share";
  fs::create_directories(data / "mime/packages");
  fs::copy_file(kMimePackage, data / "mime/packages/jwfilter.xml");
  const auto updated = RunProcess({"/usr/bin/update-mime-database", (data / "mime").string()});
  ASSERT_EQ(updated.exitCode, 0) << updated.err;
  // No extension, so that only the content can tell.
  const auto document = Write("letter", test::Letter());
  const auto zeros = Write("zeros", Padded(""));
  const std::string dirs = "XDG_DATA_DIRS=" + data.string() + ":/usr/share";
  const auto query = [&](const fs::path& p) {
    return RunProcess({"/usr/bin/xdg-mime", "query", "filetype", p.string()},
                      {dirs, "XDG_DATA_HOME=" + (dir_ / "home").string()})
        .out;
  };
  EXPECT_EQ(query(document), "application/x-justwrite\n");
  EXPECT_NE(query(zeros), "application/x-justwrite\n");
  for (const auto& [path, looksLike] : NonDocuments())
    EXPECT_NE(query(path), "application/x-justwrite\n") << path;
}

}  // namespace
}  // namespace jw
