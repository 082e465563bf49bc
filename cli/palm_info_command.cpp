// pictavo-cli inspect FILE [--json]: the header of a resource database and of every
// bitmap in it, or of a bitmap file.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/palm_decoder.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "prc/palm_render.h"
#include "prc/prc_database.h"
#include "prc/prc_reader.h"
#include "prc/text_encoding.h"

namespace pictavo::cli {
namespace {

struct InspectOptions {
  std::string file;
  bool json = false;
};

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 1;
    const char ch = utf8[i];
    // ControlAt reports a control as a value of 0 or more and may change length, so a control
    // stored in several bytes becomes one escape and the loop steps past it whole.
    if (const int control = ControlAt(utf8, i, length); control >= 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(control));
      out += buf;
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else {
      out += ch;
    }
    i += length;
  }
  return out + "\"";
}

// Four stored characters shown as text; bytes outside printable ASCII as \xNN.
std::string FourCc(const std::string& raw) {
  std::string out;
  for (char ch : raw) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could turn negative and print
    // as \xFFFFFFE9 instead of \xE9.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// The digits count is a minimum that leaves out the 0x: Hex(8, 4) gives 0x0008, while a value
// needing more digits is widened, not cut.
std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Names come out in table order with one space between them. A set bit that is not in the table
// adds nothing, so TextChain prints the hex value as well.
std::string FlagNames(uint16_t flags) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {kPalmFlagCompressed, "compressed"},
      {kPalmFlagHasColorTable, "hasColorTable"},
      {kPalmFlagHasTransparency, "hasTransparency"},
      {kPalmFlagIndirect, "indirect"},
      {kPalmFlagForScreen, "forScreen"},
      {kPalmFlagDirectColor, "directColor"},
      {kPalmFlagIndirectColorTable, "indirectColorTable"},
      {kPalmFlagNoDither, "noDither"}};
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if (!(flags & bit)) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

// The compressed flag decides first, so a stored type is ignored when it is clear. Below version 2
// the type field is not consulted and a compressed bitmap is taken as scanline.
std::string CompressionName(const PalmBitmapInfo& b) {
  if (!b.compressed()) return "none";
  const int type = b.version >= 2 ? b.compressionType : kPalmCompressionScanline;
  switch (type) {
    case kPalmCompressionScanline:
      return "scanline";
    case kPalmCompressionRle:
      return "rle";
    case kPalmCompressionPackBits:
      return "packbits";
    default:
      return "unknown";
  }
}

// From version 3 the transparent colour is a value, shown with six hex digits (0xFF00 gives "value
// 0x00FF00"); earlier versions give an index.
std::string Transparency(const PalmBitmapInfo& b) {
  if (!b.hasTransparency()) return "none";
  if (b.version >= 3) return "value " + Hex(b.transparentValue, 6);
  return "index " + std::to_string(b.transparentIndex);
}

// One bitmap chain, described in text or JSON; a chain that cannot be read gives its reason.
struct Chain {
  std::vector<PalmBitmapInfo> bitmaps;
  // Empty means the chain was read. Both printers test this first, so bitmaps gathered before a
  // failure are not shown.
  std::string error;
};

// Keeps a parse failure as text in the result instead of returning it, so that one bad chain does
// not stop the description of the other resources.
Chain ReadChain(std::span<const uint8_t> bytes) {
  Chain c;
  if (Status s = ParsePalmBitmapChain(bytes, c.bitmaps); !s) c.error = s.reason();
  return c;
}

void TextChain(std::ostringstream& o, const Chain& c, const char* indent) {
  if (!c.error.empty()) {
    o << indent << "error: " << c.error << "\n";
    return;
  }
  for (size_t i = 0; i < c.bitmaps.size(); ++i) {
    const PalmBitmapInfo& b = c.bitmaps[i];
    o << indent << "bitmap " << i << " at " << b.offset << ": ";
    // A separator has no picture to describe, so the text form gives just its position; the JSON
    // form still writes its full set of fields.
    if (b.separator) {
      o << "high-density separator\n";
      continue;
    }
    o << "version " << b.version << ", " << b.width << "x" << b.height << ", size " << b.extent
      << " bytes, rowBytes " << b.rowBytes << ", pixelSize " << b.BitsPerPixel() << ", flags "
      << Hex(b.flags, 4);
    // Tested so that zero flags do not leave an empty pair of brackets.
    if (b.flags) o << " (" << FlagNames(b.flags) << ")";
    // A negative colorTableEntries stands for no colour table, which differs from a table with 0
    // entries. JSON passes the negative number on unchanged.
    o << ", density " << b.density << ", transparency " << Transparency(b) << ", compression "
      << CompressionName(b) << ", colour table "
      << (b.colorTableEntries < 0 ? std::string("none")
                                  : std::to_string(b.colorTableEntries) + " entries")
      << ", next offset " << b.nextOffset << "\n";
  }
}

// Writes a single member, "error" or "bitmaps", without braces or a leading comma. The caller must
// have opened the object and written the comma before it.
void JsonChain(std::ostringstream& o, const Chain& c) {
  if (!c.error.empty()) {
    o << "\"error\": " << JsonString(c.error);
    return;
  }
  o << "\"bitmaps\": [";
  for (size_t i = 0; i < c.bitmaps.size(); ++i) {
    const PalmBitmapInfo& b = c.bitmaps[i];
    if (i) o << ", ";
    o << "{\"offset\": " << b.offset << ", \"separator\": " << (b.separator ? "true" : "false")
      << ", \"version\": " << b.version << ", \"width\": " << b.width
      << ", \"height\": " << b.height << ", \"size\": " << b.extent
      << ", \"headerSize\": " << b.headerSize << ", \"rowBytes\": " << b.rowBytes
      << ", \"pixelSize\": " << b.BitsPerPixel() << ", \"pixelFormat\": " << b.pixelFormat
      << ", \"flags\": " << b.flags << ", \"density\": " << b.density
      << ", \"hasTransparency\": " << (b.hasTransparency() ? "true" : "false")
      << ", \"transparentIndex\": " << b.transparentIndex
      << ", \"transparentValue\": " << b.transparentValue
      << ", \"compression\": " << JsonString(CompressionName(b))
      << ", \"compressionType\": " << b.compressionType
      << ", \"compressedSize\": " << b.compressedSize
      << ", \"colorTableEntries\": " << b.colorTableEntries << ", \"nextOffset\": " << b.nextOffset
      << "}";
  }
  o << "]";
}

// A database's header and its resources, each "Tbmp" with its chain.
void DatabaseText(std::ostringstream& o, const std::string& file, const PrcDatabaseInfo& db,
                  const std::vector<Chain>& chains) {
  o << "database " << Printable(file) << "\n  name: " << Printable(Windows1252ToUtf8(db.name))
    << "\n  attributes: " << Hex(db.attributes, 4) << "\n  version: " << db.version
    << "\n  creation date: " << db.creationDate << "\n  modification date: " << db.modificationDate
    << "\n  backup date: " << db.backupDate << "\n  modification number: " << db.modificationNumber
    << "\n  type: " << FourCc(db.type) << "\n  creator: " << FourCc(db.creator)
    << "\n  resources: " << db.resources.size() << "\n";
  for (size_t k = 0; k < db.resources.size(); ++k) {
    const PrcResourceInfo& r = db.resources[k];
    o << "  resource " << k << ": " << FourCc(r.type) << " " << r.id << ", offset " << r.offset
      << ", size " << r.size << "\n";
    // chains runs parallel to db.resources, so k must index both; entries for other resource types
    // exist but stay empty.
    if (r.type == "Tbmp") TextChain(o, chains[k], "    ");
  }
}

void DatabaseJson(std::ostringstream& o, const std::string& file, const PrcDatabaseInfo& db,
                  const std::vector<Chain>& chains) {
  // Attributes are plain decimal here, not hex as in the text form. Type and creator pass through
  // FourCc and then JsonString, which doubles the backslash: byte 0x01 is written \\x01 and a JSON
  // reader gets back \x01.
  o << "{\"file\": " << JsonString(file)
    << ", \"kind\": \"database\", \"name\": " << JsonString(Windows1252ToUtf8(db.name))
    << ", \"attributes\": " << db.attributes << ", \"version\": " << db.version
    << ", \"creationDate\": " << db.creationDate
    << ", \"modificationDate\": " << db.modificationDate << ", \"backupDate\": " << db.backupDate
    << ", \"modificationNumber\": " << db.modificationNumber
    << ", \"appInfoOffset\": " << db.appInfoOffset << ", \"sortInfoOffset\": " << db.sortInfoOffset
    << ", \"type\": " << JsonString(FourCc(db.type))
    << ", \"creator\": " << JsonString(FourCc(db.creator))
    << ", \"uniqueIdSeed\": " << db.uniqueIdSeed
    << ", \"nextRecordListId\": " << db.nextRecordListId << ", \"resources\": [";
  for (size_t k = 0; k < db.resources.size(); ++k) {
    const PrcResourceInfo& r = db.resources[k];
    if (k) o << ", ";
    o << "{\"type\": " << JsonString(FourCc(r.type)) << ", \"id\": " << r.id
      << ", \"offset\": " << r.offset << ", \"size\": " << r.size;
    if (r.type == "Tbmp") {
      o << ", ";
      JsonChain(o, chains[k]);
    }
    o << "}";
  }
  o << "]}\n";
}

// A bitmap file: its frame, when it has one, and its chain.
struct BitmapFile {
  bool framed = false;
  // Filled just when framed is true; the printers must test that first.
  PalmFrame frame;
  Chain chain;
};

void BitmapFileText(std::ostringstream& o, const std::string& file, const BitmapFile& b) {
  o << "bitmap file " << Printable(file) << "\n";
  if (b.framed) {
    // A CRC that does not match is reported here but does not set firstError, so by itself it does
    // not make the command fail.
    o << "  frame: length " << b.frame.length << ", CRC " << Hex(b.frame.crc, 4)
      << (b.frame.crcMatches() ? " (matches)" : " (does not match)") << "\n";
  }
  TextChain(o, b.chain, "  ");
}

void BitmapFileJson(std::ostringstream& o, const std::string& file, const BitmapFile& b) {
  o << "{\"file\": " << JsonString(file) << ", \"kind\": \"bitmap\", \"frame\": ";
  if (b.framed) {
    o << "{\"length\": " << b.frame.length << ", \"crc\": " << b.frame.crc
      << ", \"crcMatches\": " << (b.frame.crcMatches() ? "true" : "false") << "}";
  } else {
    // The key is written even without a frame, so scripts can test it for null.
    o << "null";
  }
  o << ", ";
  JsonChain(o, b.chain);
  o << "}\n";
}

// Describes the database into `o`; a chain that cannot be read is shown and its reason
// becomes `firstError`. Fails only when the database itself cannot be read.
Status DescribeDatabase(std::span<const uint8_t> bytes, const InspectOptions& opt,
                        std::ostringstream& o, std::string& firstError) {
  PrcDatabaseInfo db;
  if (Status s = ParsePrcDatabase(bytes, db); !s) return s;
  // Sized to the resource count before the loop, so that the printers can use a resource's index
  // for its chain.
  std::vector<Chain> chains(db.resources.size());
  for (size_t k = 0; k < db.resources.size(); ++k) {
    const PrcResourceInfo& r = db.resources[k];
    if (r.type != "Tbmp") continue;
    // The resource's range must lie within the file's bytes, which this relies on ParsePrcDatabase
    // to have settled. The chain parser sees this resource alone.
    chains[k] = ReadChain(bytes.subspan(r.offset, r.size));
    // The first failure is kept: if resources 1000 and 1001 both fail, the reason names 1000,
    // while the report shows both errors.
    if (!chains[k].error.empty() && firstError.empty()) {
      firstError = "resource " + std::to_string(r.id) + ": " + chains[k].error;
    }
  }
  if (opt.json) {
    DatabaseJson(o, opt.file, db, chains);
  } else {
    DatabaseText(o, opt.file, db, chains);
  }
  return Status::Ok();
}

// A frame that cannot be parsed fails the call before anything is written to o. An unreadable
// chain is still described and returns Ok, with its reason in firstError.
Status DescribeBitmapFile(std::span<const uint8_t> bytes, bool framed, const InspectOptions& opt,
                          std::ostringstream& o, std::string& firstError) {
  BitmapFile b;
  b.framed = framed;
  if (framed) {
    if (Status s = ParsePalmFrame(bytes, b.frame); !s) return s;
    // Drops the frame so that the chain parser starts at the first bitmap header; this must follow
    // ParsePalmFrame, which needs the frame bytes.
    bytes = bytes.subspan(kPalmFrameSize);
  }
  b.chain = ReadChain(bytes);
  if (!b.chain.error.empty()) firstError = b.chain.error;
  if (opt.json) {
    BitmapFileJson(o, opt.file, b);
  } else {
    BitmapFileText(o, opt.file, b);
  }
  return Status::Ok();
}

// The report is built in memory first, so a file that cannot be described prints no partial
// output. A bad chain inside a readable file gives the full report and then a failure.
int RunInspect(const InspectOptions& opt) {
  std::vector<uint8_t> bytes;
  if (Status s = ReadPalmFile(opt.file, bytes); !s) return Fail(s.reason());
  // Nothing is described of a file that is no Palm file at all.
  if (Status s = CheckPalmFile(bytes, opt.file); !s) return Fail(opt.file, s.reason());
  std::ostringstream o;
  std::string firstError;
  // The kind picks the reader: a database goes to DescribeDatabase, and the rest go to
  // DescribeBitmapFile, with framed true for kFramedBitmap alone.
  const PalmFileKind kind = DetectPalmFile(bytes, opt.file);
  if (kind == PalmFileKind::kDatabase) {
    if (Status s = DescribeDatabase(bytes, opt, o, firstError); !s) {
      return Fail(opt.file, s.reason());
    }
  } else if (Status s =
                 DescribeBitmapFile(bytes, kind == PalmFileKind::kFramedBitmap, opt, o, firstError);
             !s) {
    return Fail(opt.file, s.reason());
  }
  std::fputs(o.str().c_str(), stdout);
  // Flushed before Fail, so that the report is out ahead of the error message.
  std::fflush(stdout);
  if (!firstError.empty()) return Fail(opt.file, firstError);
  return kExitOk;
}

}  // namespace

void RegisterInspect(CLI::App& app, Action& action) {
  // Shared because parsing writes into these options and the action reads them after this function
  // has returned; the copies held by the lambdas keep them alive.
  auto options = std::make_shared<InspectOptions>();
  auto* cmd = app.add_subcommand(
      "inspect", "Show the headers of a Palm resource database (.pdb/.prc) or bitmap file");
  cmd->add_option("FILE", options->file, "database or bitmap file")->required();
  cmd->add_flag("--json", options->json, "print JSON for scripts");
  // Parsing just stores the action, and main runs it once parsing has succeeded. action is
  // captured by reference, so it must still exist when the app parses.
  cmd->callback([&action, options] { action = [options] { return RunInspect(*options); }; });
}

}  // namespace pictavo::cli
