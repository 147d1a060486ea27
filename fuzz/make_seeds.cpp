// Writes the seed corpus of every fuzz target with our own writers:
//   make_seeds OUTDIR   ->  OUTDIR/<target>/seed-<what>
// The seeds are small, valid inputs; the fuzzer damages them from there.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "document/tmz_writer.h"
#include "fuzz/fuzz_support.h"
#include "media/metafile.h"
#include "media/wav.h"
#include "search/word_list_writer.h"
#include "storage/archive.h"
#include "storage/coding.h"
#include "storage/compress.h"
#include "storage/picture.h"

namespace fs = std::filesystem;
using namespace veltrix;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Set once by main before the first builder runs; Seed reads it to place each file, so no builder
// may be called earlier.
fs::path g_out;

// Creates the target's directory on demand and replaces a seed of the same name, so a repeated run
// refreshes files in place. Binary mode keeps bytes such as 0x0A from being translated on
// platforms that do so.
void Seed(const std::string& target, const std::string& what, const Bytes& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream(dir / ("seed-" + what), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Copies by the string's size, so embedded zero bytes survive here. A caller must still give
// std::string an explicit length when its literal holds a zero, because the conversion from a
// plain literal stops at the first one.
void Seed(const std::string& target, const std::string& what, const std::string& text) {
  Seed(target, what, Bytes(text.begin(), text.end()));
}

// Wraps content as one compressed item carrying the given kind byte. A writer that fails aborts
// the whole run, so no seed is made from a half-built item.
Bytes Compressed(const Bytes& content, std::uint8_t kind) {
  Bytes item;
  if (!storage::MakeCompressedItem(6, content, kind, item).ok()) std::abort();
  return item;
}

// Builds the document that the stream, restart-table, document, export and archive seeds share. It
// mixes styles, fonts, colours, paragraph settings, an empty entry and an unterminated last entry,
// so a change here alters all those seeds.
document::TTMZWriter SampleDocument() {
  document::TTMZWriter w;
  // AddFont returns the index that later runs must name; keeping it in a variable ties each run to
  // its font whatever the order of the calls.
  const int arial = w.AddFont("Arial", 32);
  const int times = w.AddFont("Times New Roman", 16);
  const int phonetic = w.AddFont("QVN Pronunciation1", 80, 9);
  w.AddColour(0, 0, 0);
  w.AddColour(0, 128, 0);
  w.AddColour(0, 0, 255);
  w.AddColour(200, 0, 0);
  w.SetDefaultTabWidth(360);
  w.AppendEntry("Title page");
  w.SetRun(document::kBold, 3, static_cast<std::uint8_t>(arial), 24);
  w.Append("whale");
  w.SetRun(0, 0, static_cast<std::uint8_t>(phonetic), 20);
  w.Append(" \x81\x92\x93 ");
  w.SetRun(document::kItalic, 0, static_cast<std::uint8_t>(times), 20);
  w.Append("n.\t");
  w.SetParagraph(-360, 360, 0);
  w.SetRun(0, 0, static_cast<std::uint8_t>(times), 20);
  w.Append("A very large sea mammal. See ");
  w.SetRun(document::kUnderline, 2, static_cast<std::uint8_t>(arial), 20);
  w.Append("dolphin");
  w.SetRun(document::kSmallCaps | document::kSuperscript, 1, static_cast<std::uint8_t>(times), 16);
  w.Append(".\n2 Whalebone\x0A");
  w.SetParagraph(0, 0, 720);
  // The font here is a bare 7 instead of an index returned by AddFont, and only three fonts were
  // added above. The run therefore makes readers deal with a font number that the table does not
  // supply.
  w.SetRun(document::kStrikeOut | document::kSubscript, 0, 7, 30);
  w.AppendEntry("Copyright (C) 2026 Orvandel Press.");
  w.AppendEntry("");
  // Append, unlike the AppendEntry calls above, leaves this text open, so the end of the data is
  // what ends the last entry.
  w.Append("last entry without a form feed");
  return w;
}

void DocumentSeeds() {
  const document::TTMZWriter w = SampleDocument();
  Bytes compressed;
  if (!w.CompressedImage(6, compressed).ok()) std::abort();
  document::TTMZWriter empty;
  // Puts two control bytes ahead of the image: framed(3, 0, image) yields 03 00 and then the image
  // unchanged. The fuzzer can thus vary how the stream is fed separately from the document itself.
  auto framed = [](std::uint8_t chunk, std::uint8_t lie, const Bytes& image) {
    Bytes b{chunk, lie};
    b.insert(b.end(), image.begin(), image.end());
    return b;
  };
  Seed("document_stream", "raw-trickle", framed(3, 0, w.Image()));
  Seed("document_stream", "compressed-trickle", framed(5, 0, compressed));
  Seed("document_stream", "raw-short-length", framed(0, 0xF0, w.Image()));
  // UTF-8 runs: Cyrillic, Arabic, Devanagari, a combining mark at a run's
  // start, an override, damage and a sequence cut by the run's end.
  document::TTMZWriter utf8;
  utf8.AddFont("Times New Roman", 16);
  utf8.AddColour(0, 0, 0);
  utf8.SetRun(0, 0, 0, 20);
  // This first run lacks kUtf8Text while the next has it, so single-byte and UTF-8 text meet
  // within one entry and the coding must be followed run by run.
  utf8.Append("cat ");
  utf8.SetRun(document::kUtf8Text, 0, 0, 20);
  utf8.Append("\xD0\xBA\xD0\xBE\xD1\x82 \xD9\x82\xD8\xB7\xD8\xA9 \xE0\xA4\xAC\xE0\xA4\xBF\t");
  utf8.SetRun(document::kUtf8Text | document::kBold, 0, 0, 20);
  // In order: U+0301 with no base letter in its run, U+202E, an overlong slash (C0 AF), a
  // surrogate (ED A0 80), the noncharacter U+FFFE, a valid three-byte character, and E0 A4, which
  // lacks its third byte. The literal is split before a and b because a hex escape would otherwise
  // swallow those letters as digits.
  utf8.Append(
      "\xCC\x81"
      "a\xE2\x80\xAE"
      "b \xC0\xAF\xED\xA0\x80\xEF\xBF\xBE\xE6\x97\xA5\xE0\xA4");
  utf8.SetRun(0, 0, 0, 20);
  // 0xE9 alone is not valid UTF-8, but this run has no kUtf8Text flag. It directly follows the cut
  // sequence, so a decoder that carried leftover bytes across runs would join the two.
  utf8.AppendEntry("\xE9");
  for (const char* target : {"document", "export"}) Seed(target, "utf8-runs", utf8.Image());
  // Right-to-left paragraphs: Arabic with a number, a Latin word, brackets
  // and a tab, indented; Hebrew; an Arabic paragraph after a Latin one.
  document::TTMZWriter rtl;
  rtl.AddFont("Times New Roman", 16);
  rtl.AddColour(0, 0, 0);
  rtl.SetParagraph(-200, 400, 100);
  rtl.SetRun(document::kUtf8Text, 0, 0, 20);
  rtl.Append("\xD8\xA8\xD8\xAD\xD8\xB1 42 (sea)\t\xD9\x82\xD8\xB7\xD8\xA9.\n");
  rtl.SetRun(document::kSmallCaps, 0, 0, 20);
  // Digits and a comma have no strong direction, so under the Unicode bidirectional rules the
  // paragraph takes its direction from the Hebrew in the next run, which also has another style.
  rtl.Append("12, ");
  rtl.SetRun(document::kUtf8Text, 0, 0, 20);
  rtl.Append("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc\n");
  rtl.SetParagraph(0, 0, 0);
  rtl.SetRun(0, 0, 0, 20);
  rtl.AppendEntry("cat \xAB");
  for (const char* target : {"document", "export"}) Seed(target, "rtl-paragraphs", rtl.Image());
  // One entry read through the document's restart table: entry number,
  // table length, table, item.
  for (const std::uint32_t spacing : {1u, 64u}) {
    // The item and its restart table are rebuilt for each spacing; both vectors are declared
    // inside the loop so nothing carries over from the previous one.
    Bytes item, table;
    if (!w.RestartableImage(6, item, table, spacing).ok()) std::abort();
    // Entry 0 is the first and 2 lies further in; 9 is past the end, since the sample document has
    // far fewer than ten entries, so the refusal path gets a seed too.
    for (const std::uint16_t entry : {0, 2, 9}) {
      // The entry number takes two bytes, low byte first. The high byte can be a constant zero
      // only while the entries listed above stay below 256.
      Bytes b{static_cast<std::uint8_t>(entry), 0};
      // The table's length lets the reader tell where the table stops and the item starts; the
      // table itself begins at byte 6, after the two-byte entry number and this four-byte field.
      storage::PutFixed32(b, static_cast<std::uint32_t>(table.size()));
      b.insert(b.end(), table.begin(), table.end());
      b.insert(b.end(), item.begin(), item.end());
      Seed("restart_table", "entry-" + std::to_string(entry) + "-every-" + std::to_string(spacing),
           b);
    }
  }
  for (const char* target : {"document", "export"}) {
    Seed(target, "raw", w.Image());
    Seed(target, "compressed", compressed);
    Seed(target, "empty", empty.Image());
  }
}

// Makes a picture of computed pixels, encodes it as a DIB and compresses it as a picture item.
// Depths up to 8 bits get a full palette of 2^bits colours (2, 16 or 256); 24 bits gets none.
// Palette and pixel values wrap at 256, so palette entry 86 has 258 - 256 = 2 as its first
// component.
Bytes SamplePicture(std::uint16_t bits, std::int32_t width, std::int32_t height) {
  storage::DibImage image;
  image.width = width;
  image.height = height;
  image.bitCount = bits;
  image.stride = storage::DibStride(width, bits);
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i)
      image.palette.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i), 7});
  // Sized from the stride and not from the width, so the padding that ends each row is included
  // and gets filled as well. The widening to size_t comes before the multiplication.
  image.pixels.resize(std::size_t{image.stride} * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>(i * 7);
  return Compressed(storage::EncodeDib(image), storage::kKindPicture);
}

void StorageSeeds() {
  // 40 copies of a 38-character sentence give 1520 bytes, repetitive enough for the compressor to
  // find long matches.
  const Bytes prose = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "The whale is a very large sea mammal. ";
    return Bytes(s.begin(), s.end());
  }();
  Seed("inflate", "prose", [&] {
    // Each inflate seed has this shape: two control bytes, then a complete compressed item.
    Bytes b{7, 0};
    const Bytes item = Compressed(prose, 0);
    b.insert(b.end(), item.begin(), item.end());
    return b;
  }());
  Seed("inflate", "fast-refusing-writer", [&] {
    Bytes b{0, 0x83};
    Bytes item;
    if (!storage::MakeCompressedItem(1, prose, 0, item).ok()) std::abort();
    b.insert(b.end(), item.begin(), item.end());
    return b;
  }());
  // The smallest non-empty content: a single byte leaves the compressor nothing to match.
  Seed("inflate", "one-byte", [&] {
    Bytes b{1, 0};
    const Bytes item = Compressed({'x'}, 0);
    b.insert(b.end(), item.begin(), item.end());
    return b;
  }());

  // By the DIB rule that rows fill whole 4-byte units, each of these four pictures has padded
  // rows: 13 pixels at 1 bit need 2 bytes and take 4, 9 at 4 bits need 5 and take 8, 17 at 8 bits
  // take 20, and 5 at 24 bits need 15 and take 16.
  Seed("picture", "1bit", SamplePicture(1, 13, 5));
  Seed("picture", "4bit", SamplePicture(4, 9, 4));
  Seed("picture", "8bit", SamplePicture(8, 17, 6));
  Seed("picture", "24bit", SamplePicture(24, 5, 3));

  // An archive with a document, a picture, a raw item and a deleted one.
  const fs::path path = fs::temp_directory_path() / "veltrix-fuzz-seed.qvn";
  {
    // The inner block ends the database's life before the file is read back below.
    storage::TDataBase db;
    if (!db.Open(path.string(), storage::OpenMode::kCreate).ok()) std::abort();
    // One item is written as begin, write, end, in that order; the chained conditions stop at the
    // first failure and abort.
    auto add = [&db](const std::string& name, const Bytes& data) {
      storage::TItemHeader templ;
      templ.SetName(name);
      std::uint32_t done = 0;
      if (!db.BeginItem(templ).ok() ||
          !db.WriteItem(data.data(), static_cast<std::uint32_t>(data.size()), done).ok() ||
          !db.EndItem().ok())
        std::abort();
    };
    Bytes doc;
    if (!SampleDocument().CompressedImage(6, doc).ok()) std::abort();
    add("vurel1.tmz", doc);
    add("Image - 1_0", SamplePicture(8, 4, 4));
    // 60 bytes of prose go in as they are, without MakeCompressedItem, so the archive also holds
    // an item that is not compressed.
    add("notes.txt", Bytes(prose.begin(), prose.begin() + 60));
    // Added only to be deleted below, which leaves the archive with the trace of a removed item.
    add("old.tmz", Bytes{1, 2, 3});
    std::unique_ptr<storage::TDataBaseItem> old;
    if (db.FindItem("old.tmz", old).ok()) (void)db.DeleteItem(*old);
    // Close must succeed before the file is read, or the seed could lack data the database had yet
    // to write.
    if (!db.Close().ok()) std::abort();
  }
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator takes every byte as it stands, whereas istream_iterator would skip
  // whitespace; the empty braces are the end-of-stream iterator.
  const Bytes archive(std::istreambuf_iterator<char>(in), {});
  Seed("archive", "four-items", archive);
  Seed("archive_update", "four-items", archive);
  fs::remove(path);
  {
    storage::TDataBase db;
    const fs::path emptyPath = fs::temp_directory_path() / "veltrix-fuzz-empty.qvn";
    (void)db.Open(emptyPath.string(), storage::OpenMode::kCreate);
    (void)db.Close();
    std::ifstream e(emptyPath, std::ios::binary);
    const Bytes empty(std::istreambuf_iterator<char>(e), {});
    // Nothing was added between opening and closing, so this seed holds just what the database
    // writes for an archive without items.
    Seed("archive", "empty", empty);
    Seed("archive_update", "empty", empty);
    fs::remove(emptyPath);
  }
}

void SearchSeeds() {
  std::vector<search::Headword> words;
  const char* texts[] = {"-ache",       "a",     "aardvark", "bass",    "bass (fish)", "co-op",
                         "etc.",        "fish",  "mammal",   "o'clock", "sea",         "whale",
                         "whale shark", "zebra", "\xc9lan",  "`tis"};
  for (const char* t : texts)
    words.push_back({t, 1, 0, static_cast<std::int16_t>(words.size()), {}});
  // Numbers are assigned before sorting, so each word keeps its own list when it moves. The lists
  // are not all ascending or free of repeats: with 16 words, i = 4 gives {4, 4, 0} and i = 5 gives
  // {5, 9, 0}.
  for (std::uint32_t i = 0; i < words.size(); ++i)
    words[i].occurrences = {i, (i * 5) % static_cast<std::uint32_t>(words.size()), 0};
  search::SortHeadwords(words);
  search::WordListImages small;
  if (!search::WriteWordList(words, small).ok()) std::abort();
  // The list and its index are separate images; JoinParts packs both into the single input that a
  // target receives.
  Seed("word_list", "sixteen-words", fuzz::JoinParts(small.list, small.index));

  std::vector<search::Headword> many;
  // The zero-padded number makes text order equal numeric order, w000 to w229, so this list needs
  // no SortHeadwords call. Occurrence i / 2 is shared by neighbours: w010 and w011 both get 5.
  for (int i = 0; i < 230; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "w%03d", i);
    many.push_back({text,
                    static_cast<std::uint8_t>(i % 3),
                    static_cast<std::uint8_t>(i % 2),
                    static_cast<std::int16_t>(i),
                    {static_cast<std::uint32_t>(i / 2)}});
  }
  search::WordListImages three;
  if (!search::WriteWordList(many, three).ok()) std::abort();
  Seed("word_list", "three-blocks", fuzz::JoinParts(three.list, three.index));

  // Eight blocks, the sixth of which sorts before the first: searches whose
  // bisection compares its key walk the keys, the others do not.
  std::vector<search::Headword> misordered;
  // The sequence runs w499, a500 to a599, w600, so the hundred words starting with a are out of
  // place. Calling SortHeadwords here would move them to the front and defeat the seed.
  for (int i = 0; i < 800; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%03d", i / 100 == 5 ? 'a' : 'w', i);
    misordered.push_back({text, 1, 0, static_cast<std::int16_t>(i), {}});
  }
  search::WordListImages eight;
  if (!search::WriteWordList(misordered, eight).ok()) std::abort();
  Seed("word_list", "eight-blocks-one-out-of-order", fuzz::JoinParts(eight.list, eight.index));

  // UTF-8 headwords of five scripts over three blocks, homographs and a bidi
  // control among them.
  std::vector<search::Headword> scripts;
  // Single-byte texts are not used here; each stem is UTF-8. The last is U+202E followed by evil,
  // split into two literals because the e would otherwise be read as a hex digit of the escape.
  const char* stems[] = {"\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0", "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1",
                         "\xC5\xBArebi\xC4\x99", "\xD9\x82\xD8\xB7\xD8\xA9",
                         "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80",
                         "\xE2\x80\xAE" "evil"};
  for (int i = 0; i < 230; ++i) {
    std::string text = stems[i % 6];
    // The first six words are bare stems; later ones get a number that makes them distinct: i = 6
    // gives the first stem with (1), and i = 229 gives the second with (38).
    if (i >= 6) text += " (" + std::to_string(i / 6) + ")";
    scripts.push_back({text, 0, 0, static_cast<std::int16_t>(i),
                       {static_cast<std::uint32_t>(i / 3)}});
  }
  // The sort and the writer below must be given the same coding, since the list's order depends on
  // how its headwords are compared.
  search::SortHeadwords(scripts, search::HeadwordCoding::kUtf8);
  search::WordListImages utf8;
  if (!search::WriteWordList(scripts, utf8, {search::HeadwordCoding::kUtf8, "rus"}).ok())
    std::abort();
  Seed("word_list", "utf8-five-scripts", fuzz::JoinParts(utf8.list, utf8.index));

  // Mode byte, text start (4 bytes, read from the end by the provider), query, text.
  Seed("query", "boolean",
       std::string("\x01", 1) + "whale and mammal not fish\\A whale is a sea mammal, not a fish.");
  // The explicit length of 1 is what keeps the zero mode byte; without it the string would start
  // empty and the query's first letter would be taken as the mode.
  Seed("query", "headword",
       std::string("\x00", 1) + "bass (fish)\\The bass (a fish) and the whale shark.");
}

void AppSeeds() {
  // After ordinary settings come the awkward lines: a value containing both ; and =, a CRLF
  // ending, a section header without its closing bracket, and a key that follows it.
  Seed("profile", "settings",
       "Dictionary\\HistorySize\\75\\"
       "; settings\n[Dictionary]\nHistorySize=30\nSaveWindowPos=1\nSaveHistory=1\nSaveListSizes=1\n"
       "MainLeft=10\nMainTop=20\nMainWidth=600\nMainHeight=400\nMainState=0\n"
       "History1=whale\nHistoryData1=12\nHistory2=bass (fish)\nHistoryData2=3\n"
       "Back1=0,12,-1\nBack2=1,4,2\n[Other]\nkey = value ; with = signs\r\n[broken\nx=1\n");
  Seed("startup", "switches",
       std::string("\x03/usr/bin/veltrix\\\x01/tmp\\\x00", 24) + "/8\\-M\\/data/dir\\later");
  // The literal starts with a zero byte, so without the explicit length only the word data would
  // remain.
  Seed("startup", "plain", std::string("\x00./veltrix\\\x00\x00", 14) + "data");
}

// Records one drawing for the metafile seeds, then makes a sound for each pairing of 8 or 16 bits
// with one or two channels.
void PageSeeds() {
  media::MetafileWriter w;
  w.SetWindowOrg(0, 0);
  w.SetWindowExt(1000, 800);
  w.SetBkMode(1);
  w.SetPolyFillMode(2);
  w.SetTextColor(media::Rgb(10, 20, 30));
  w.SetTextAlign(0);
  w.SaveDc();
  // The creation calls return handles, which the SelectObject calls below need; objects must
  // therefore be created before they are selected.
  const auto pen = w.CreatePen(0, 3, media::Rgb(0, 0, 255));
  const auto brush = w.CreateBrush(0, media::Rgb(0, 128, 0));
  const auto font = w.CreateFont(-120, 700, true, "Times New Roman");
  w.SelectObject(pen);
  w.SelectObject(brush);
  w.SelectObject(font);
  w.MoveTo(1, 2);
  w.LineTo(300, 400);
  w.Rectangle(10, 10, 200, 100);
  w.RoundRect(10, 10, 200, 100, 20, 20);
  w.Ellipse(0, 0, 50, 60);
  // The same triangle is drawn twice: Polygon closes and fills it, while Polyline draws just the
  // two segments between the three points.
  const media::WmfPoint points[] = {{0, 0}, {100, 0}, {50, 80}};
  w.Polygon(points);
  w.Polyline(points);
  w.TextOut(20, 30, "Veltrix");
  // Undoes the selections made since SaveDc, so the pen is no longer in use when it is deleted on
  // the next line.
  w.RestoreDc();
  w.DeleteObject(pen);
  // Finish runs twice on one writer, so the second seed depends on the first call leaving the
  // recorded drawing usable.
  Seed("metafile", "placeable", w.Finish(true));
  Seed("metafile", "plain", w.Finish(false));

  for (std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}}) {
    for (std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
      media::WavSound sound;
      sound.sampleRate = bits == 8 ? 11025 : 22050;
      sound.channels = channels;
      sound.bitsPerSample = bits;
      // BlockAlign depends on the channels and the sample size, so those must be set first. Forty
      // sample frames take 40 bytes for 8-bit mono and 160 for 16-bit stereo.
      sound.data.resize(std::size_t{40} * sound.BlockAlign());
      for (std::size_t i = 0; i < sound.data.size(); ++i)
        sound.data[i] = static_cast<std::uint8_t>(i * 13);
      Seed("wav", std::to_string(bits) + "bit-" + std::to_string(channels) + "ch",
           media::WriteWav(sound));
    }
  }
}

void LookupSeeds() {
  // Refine flag and count come from the end; format, then the text.
  Seed("lookup", "inflected",
       std::string("'%s' is found in %lu entries.\\running  ") + "\x01\x00\x00\x00\x01");
  Seed("lookup", "dde-search", std::string("%s\\3,lead (2)") + "\x05\x00\x00\x00\x00");
  Seed("lookup", "prefix", std::string("\\unbaked") + "\x00\x00\x00\x00\x01");
}

// Compresses the text in one deflate call into a buffer big enough for the worst case, then trims
// it. Each call yields one complete gzip member, which is what lets BuildSeeds join two of them.
Bytes Gzip(const std::string& text) {
  z_stream zs{};
  // Window bits of 15 plus 16 ask zlib for a gzip header and trailer instead of its own wrapper.
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  // compressBound is meant for the zlib wrapper; the extra 64 bytes leave room for the larger gzip
  // framing, so that the single Z_FINISH call can reach Z_STREAM_END.
  Bytes out(compressBound(static_cast<uLong>(text.size())) + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void BuildSeeds() {
  const std::string definitions = "00-database-info\nA test database.\nwhale\nA sea mammal.\n";
  Seed("dictd_data", "plain", definitions);
  Seed("dictd_data", "gzip", Gzip(definitions));
  // Gzip allows members to follow one another and decompress to their joined contents. A reader
  // that stops at the first end of stream would lose the abacus entry.
  Bytes twoMembers = Gzip(definitions);
  const Bytes second = Gzip("abacus\nA counting frame.\n");
  twoMembers.insert(twoMembers.end(), second.begin(), second.end());
  Seed("dictd_data", "two-members", twoMembers);
  // The four leading bytes include zeros, hence the explicit length. Each line after them has a
  // headword, an offset and a length separated by tabs, the numbers in dictd's base-64 digits.
  Seed("dictd_index", "gcide",
       std::string("\x00\x10\x00\x00", 4) +
           "00-database-info\tA\tBk\nA\tBl\tCA\nabacus\tD/\tg\nwhale\tEA\tBAA\n");
  Seed("dictd_entry", "gcide",
       "Whale \\Whale\\ (hw[=a]l), n. [OE. whal.]\n"
       "   1. (Zo[\"o]l.) Any aquatic mammal of the order {Cetacea};\n"
       "      as, the {sperm whale}.\n"
       "      [1913 Webster]\n\n"
       "            The whale is a mammal.      --Milton.\n\n"
       "   2. See {Whalebone}. [1913 Webster]\n");
  Seed("dictd_entry", "wordnet",
       "whale\n     n 1: a very large person; impressive in size or qualities\n"
       "          [syn: {giant}, {hulk}, {heavyweight}]\n     v 1: hunt for whales\n");
  // One source text that covers the file directives, two entries with their own directives, nested
  // font, size and colour markup, escaped braces and a cross-reference with a homograph number.
  Seed(
      "source", "entries",
      "# a comment\n%title Fuzz Dictionary\n%copyright (C) 2026 Orvandel Press\n"
      "%copyright-page {b Fuzz} page\n%abbreviation {b n.}{tab}noun\n\n"
      "%entry whale\n%also whales\n%indent first=-360 left=360 right=0\n"
      "whale {pron hw\xc4\x81l} {i n.} A very large {u sea} mammal.\n"
      "See also {seealso dolphin} and {xref lead^2}. {sc Author} {sup 2}{sub x}\n\n"
      "{font \"Times New Roman\" {size 28 {colour 10,20,30 Big}}} \\{escaped\\} {s gone} {abbr}\n\n"
      "%entry bass (fish)\n%picture pictures/bass.png\n%say bass\n{hw bass} {see fish}\n");
}

// A small TrueType-like file: a directory, a cmap with `subtable` as its one
// Unicode (3, 1) subtable, a maxp of 225 glyphs and a head.
Bytes FontFile(const Bytes& subtable) {
  // TrueType stores its numbers high byte first, so they are written byte by byte and do not
  // depend on the host's byte order.
  const auto big16 = [](Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
  };
  const auto big32 = [&](Bytes& b, std::uint32_t v) {
    big16(b, std::uint16_t(v >> 16));
    big16(b, std::uint16_t(v));
  };
  Bytes cmap;
  big16(cmap, 0);
  big16(cmap, 1);
  big16(cmap, 3);
  big16(cmap, 1);
  // The subtable's offset from the start of cmap: 4 bytes of header plus one 8-byte record. Adding
  // a record would move it.
  big32(cmap, 12);
  cmap.insert(cmap.end(), subtable.begin(), subtable.end());
  Bytes head(54, 0);
  head[12] = 0x5F;  // the magic number
  head[13] = 0x0F;
  head[14] = 0x3C;
  head[15] = 0xF5;
  Bytes maxp;
  big32(maxp, 0x00005000);
  // Glyph 0 for missing characters plus the 224 glyphs that FontSeeds maps to U+F020..U+F0FF.
  // Raising the mapped range means raising this count too.
  big16(maxp, 225);
  // Kept in ascending tag order, as the table directory requires; both loops below walk this
  // array, so offsets and data agree.
  const std::pair<const char*, Bytes*> tables[] = {{"cmap", &cmap}, {"head", &head}, {"maxp", &maxp}};
  Bytes font;
  big32(font, 0x00010000);
  big16(font, 3);
  // Search fields derived from the three tables: the largest power of two not above 3 is 2, giving
  // 2 * 16 = 32, its logarithm 1, and 3 * 16 - 32 = 16. They must change with the table count.
  big16(font, 32);
  big16(font, 1);
  big16(font, 16);
  // The first table starts after the 12-byte header and three 16-byte directory records, at byte
  // 60.
  std::uint32_t at = 12 + 3 * 16;
  for (const auto& [tag, data] : tables) {
    for (int i = 0; i < 4; ++i) font.push_back(std::uint8_t(tag[i]));
    big32(font, 0);
    big32(font, at);
    big32(font, std::uint32_t(data->size()));
    // The directory holds the true length, but the next offset is rounded up to a multiple of 4.
    // With the format 4 subtable, cmap is 12 + 230 = 242 bytes and takes 244, so head starts at
    // 304. The padding in the next loop must match this rounding.
    at += (std::uint32_t(data->size()) + 3) & ~3u;
  }
  for (const auto& [tag, data] : tables) {
    font.insert(font.end(), data->begin(), data->end());
    while (font.size() % 4 != 0) font.push_back(0);
  }
  return font;
}

void FontSeeds() {
  const auto big16 = [](Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
  };
  // Format 4: U+F020..U+F0FF to glyphs 1..224 by a delta, U+0020..U+007E
  // through glyph ids, and the closing segment.
  Bytes four;
  const std::uint16_t segments = 3;
  big16(four, 4);
  // The length is 16 fixed bytes, 8 for each of 3 segments and 2 for each of 95 glyph ids: 230 in
  // all.
  big16(four, std::uint16_t(16 + segments * 8 + 95 * 2));
  big16(four, 0);
  // Twice the segment count, then the search fields for 3 segments: 2 * 2 = 4, the logarithm 1,
  // and 6 - 4 = 2.
  big16(four, segments * 2);
  big16(four, 4);
  big16(four, 1);
  big16(four, 2);
  // End codes must ascend, and the table must close with a segment at 0xFFFF.
  const std::uint16_t ends[] = {0x007E, 0xF0FF, 0xFFFF};
  const std::uint16_t starts[] = {0x0020, 0xF020, 0xFFFF};
  // Deltas are added modulo 65536: 1 - 0xF020 is 0x0FE1, so U+F020 gives glyph 1 and U+F0FF gives
  // 224. The closing segment's 1 turns 0xFFFF into 0, the missing glyph.
  const std::uint16_t deltas[] = {0, std::uint16_t(1 - 0xF020), 1};
  // The offset is counted from the range word's own position; three 2-byte words lie between it
  // and the ids, hence 6. For U+0041 the id at index 33 is glyph 34, the same glyph that U+F041
  // reaches by its delta.
  const std::uint16_t ranges[] = {6, 0, 0};  // the first counts to the glyph ids below
  for (const std::uint16_t end : ends) big16(four, end);
  big16(four, 0);
  for (const std::uint16_t start : starts) big16(four, start);
  for (const std::uint16_t delta : deltas) big16(four, delta);
  for (const std::uint16_t range : ranges) big16(four, range);
  for (std::uint16_t g = 1; g <= 95; ++g) big16(four, g);
  // Format 12: the same private code points as one group.
  Bytes twelve;
  const auto big32 = [&](Bytes& b, std::uint32_t v) {
    big16(b, std::uint16_t(v >> 16));
    big16(b, std::uint16_t(v));
  };
  big16(twelve, 12);
  big16(twelve, 0);
  // A 16-byte header plus one 12-byte group. The group maps U+F020..U+F0FF from glyph 1 upwards,
  // ending at 224 as in format 4, but has no entry for U+0020..U+007E.
  big32(twelve, 28);
  big32(twelve, 0);
  big32(twelve, 1);
  big32(twelve, 0xF020);
  big32(twelve, 0xF0FF);
  big32(twelve, 1);
  // The first input byte selects the face; three faces with two subtable formats make six seeds.
  for (std::uint8_t face = 0; face < 3; ++face) {
    for (const auto& [what, subtable] : {std::pair{"format4", &four}, std::pair{"format12", &twelve}}) {
      Bytes input{face};
      const Bytes font = FontFile(*subtable);
      input.insert(input.end(), font.begin(), font.end());
      Seed("face_font", std::string(what) + "-face" + std::to_string(face), input);
    }
  }
}

}  // namespace

// Takes exactly one argument and returns 2 on misuse. The builders do not depend on each other's
// output, but a writer failure in one aborts the program, so later seeds are not written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  g_out = argv[1];
  DocumentSeeds();
  StorageSeeds();
  SearchSeeds();
  AppSeeds();
  PageSeeds();
  LookupSeeds();
  BuildSeeds();
  FontSeeds();
  return 0;
}
