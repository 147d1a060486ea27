/*
 * Parses, decodes and writes Windows metafiles, and limits the work of playing one. Parsing checks
 * the headers, then cuts the body into records of a function number and 16-bit words, which the
 * decoders turn into points or text. The writer gathers the same kind of record in memory,
 * tracking object slots and the last window, and serialises nothing until Finish, when sizes and
 * checksum can be computed. The drawing budget is separate: it sees only sizes and counts, and
 * once exhausted it refuses further records and shapes.
 */
#include "media/metafile.h"

#include <algorithm>
#include <cmath>

#include "storage/coding.h"

namespace veltrix::media {
namespace {

using storage::DecodeFixed16;
using storage::DecodeFixed32;
using storage::FitsIn;

// Keeps the bit pattern, so -1 becomes 0xFFFF and WmfRecord::Signed turns it back into -1.
std::uint16_t U(std::int16_t v) {
  return static_cast<std::uint16_t>(v);
}

// Low word first, the order WmfRecord::Colour expects: 0x00332211 is stored as 0x2211, 0x0033.
void PutColour(std::vector<std::uint16_t>& params, std::uint32_t colour) {
  params.push_back(static_cast<std::uint16_t>(colour & 0xFFFF));
  params.push_back(static_cast<std::uint16_t>(colour >> 16));
}

}  // namespace

std::int16_t WmfRecord::Signed(std::size_t i) const {
  return i < params.size() ? static_cast<std::int16_t>(params[i]) : 0;
}

std::uint32_t WmfRecord::Colour(std::size_t i) const {
  // The subtraction runs only once i is known to be below the size, so it cannot wrap, whereas i +
  // 1 could for a huge i.
  if (i >= params.size() || params.size() - i < 2) return 0;
  return static_cast<std::uint32_t>(params[i]) | (static_cast<std::uint32_t>(params[i + 1]) << 16);
}

namespace {

// Works on a local header and record list and hands them over only at the end. On a fault the
// caller's header is therefore unchanged, while its records have already been cleared.
WmfFault WalkMetafile(std::span<const std::uint8_t> file, WmfHeader& header,
                      std::vector<WmfRecord>& records) {
  records.clear();
  WmfHeader h;
  std::size_t start = 0;
  if (file.size() >= 4 && DecodeFixed32(file.data()) == kPlaceableKey) {
    if (file.size() < kPlaceableHeaderSize) return WmfFault::kTruncated;
    const std::uint8_t* p = file.data();
    h.placeable = true;
    h.left = static_cast<std::int16_t>(DecodeFixed16(p + 6));
    h.top = static_cast<std::int16_t>(DecodeFixed16(p + 8));
    h.right = static_cast<std::int16_t>(DecodeFixed16(p + 10));
    h.bottom = static_cast<std::int16_t>(DecodeFixed16(p + 12));
    h.inch = DecodeFixed16(p + 14);
    std::uint16_t sum = 0;
    // XORs the ten words before the checksum field. A mismatch is only noted in the header;
    // parsing goes on.
    for (std::size_t i = 0; i < 20; i += 2) sum ^= DecodeFixed16(p + i);
    h.placeableChecksumOk = sum == DecodeFixed16(p + 20);
    start = kPlaceableHeaderSize;
  }
  const std::span<const std::uint8_t> meta = file.subspan(start);
  if (meta.size() < kMetafileHeaderSize) return WmfFault::kTruncated;
  const std::uint8_t* m = meta.data();
  h.type = DecodeFixed16(m);
  const std::uint16_t headerWords = DecodeFixed16(m + 2);
  h.version = DecodeFixed16(m + 4);
  h.sizeWords = DecodeFixed32(m + 6);
  h.objectCount = DecodeFixed16(m + 10);
  h.maxRecordWords = DecodeFixed32(m + 12);
  if ((h.type != 1 && h.type != 2) || headerWords != kMetafileHeaderSize / 2 ||
      (h.version != 0x0100 && h.version != 0x0300)) {
    return WmfFault::kBadHeader;
  }
  // Header plus at least the end record.
  if (h.sizeWords < (kMetafileHeaderSize + 6) / 2) return WmfFault::kBadHeader;
  // Widened to 64 bits before doubling, so a word count above 0x7FFFFFFF keeps its true byte size
  // instead of wrapping to a small one.
  if (!FitsIn(meta.size(), 0, static_cast<std::uint64_t>(h.sizeWords) * 2))
    return WmfFault::kTruncated;
  // The stated maximum is compared with the total only; the loop below does not hold single
  // records to it.
  if (h.maxRecordWords > h.sizeWords) return WmfFault::kBadHeader;
  // Bytes past the stated size (padding some writers add) are not records.
  const std::size_t end = static_cast<std::size_t>(h.sizeWords) * 2;

  std::vector<WmfRecord> out;
  std::size_t pos = kMetafileHeaderSize;
  for (;;) {
    // Stopping exactly at the end means that the end record is absent; a remainder too short for a
    // record header is a damaged record.
    if (!FitsIn(end, pos, 6)) return pos == end ? WmfFault::kNoEnd : WmfFault::kBadRecord;
    const std::uint32_t words = DecodeFixed32(m + pos);
    const std::uint16_t function = DecodeFixed16(m + pos + 4);
    // The minimum of 3 words keeps words - 3 from wrapping below and makes pos advance on each
    // pass, so the loop must finish.
    if (words < 3 || !FitsIn(end, pos, static_cast<std::uint64_t>(words) * 2))
      return WmfFault::kBadRecord;
    // Tested after the size check, so even the end record must be well formed. Anything between it
    // and the stated size is ignored.
    if (function == kMetaEof) break;
    WmfRecord r;
    r.function = function;
    r.params.reserve(words - 3);
    for (std::size_t i = 0; i < words - 3; ++i)
      r.params.push_back(DecodeFixed16(m + pos + 6 + 2 * i));
    out.push_back(std::move(r));
    // Sizes count words and pos counts bytes: a record of 5 words carries 2 parameters and moves
    // pos on by 10.
    pos += static_cast<std::size_t>(words) * 2;
  }
  header = h;
  records = std::move(out);
  return WmfFault::kOk;
}

}  // namespace

// Carries the fault as the number in the Status detail, where WmfFaultOf picks it up again; the
// message stays empty.
storage::Status ParseMetafile(std::span<const std::uint8_t> file, WmfHeader& header,
                              std::vector<WmfRecord>& records) {
  const WmfFault fault = WalkMetafile(file, header, records);
  if (fault == WmfFault::kOk) return storage::kOk;
  return {storage::kCorrupt, static_cast<int>(fault), std::string()};
}

// Only meaningful for a Status that came from ParseMetafile, because the detail is cast without a
// check.
WmfFault WmfFaultOf(const storage::Status& status) {
  return static_cast<WmfFault>(status.detail());
}

bool DecodePoints(const WmfRecord& record, std::vector<WmfPoint>& points) {
  if (record.params.empty()) return false;
  const std::size_t count = record.params[0];
  // Dividing the words that follow the count gives the number of whole points present: 7
  // parameters leave 6 words, so at most 3 points. The output vector is cleared only after this
  // test and keeps its content on failure.
  if (count > (record.params.size() - 1) / 2) return false;
  points.clear();
  for (std::size_t i = 0; i < count; ++i)
    points.push_back({record.Signed(1 + 2 * i), record.Signed(2 + 2 * i)});
  return true;
}

bool DecodeTextOut(const WmfRecord& record, std::string& text, WmfPoint& at) {
  if (record.params.empty()) return false;
  const std::size_t length = record.params[0];
  // Text is packed two bytes to a word and rounded up, and the position follows it. A length of 5
  // takes 3 words, so y is parameter 4 and x parameter 5, and the record needs at least 6
  // parameters.
  const std::size_t textWords = (length + 1) / 2;
  if (textWords + 2 > record.params.size() - 1) return false;
  text.clear();
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t word = record.params[1 + i / 2];
    // The low byte holds the earlier character; for an odd length the last high byte is padding
    // and is not read.
    text.push_back(static_cast<char>(i % 2 == 0 ? word & 0xFF : word >> 8));
  }
  at.y = record.Signed(1 + textWords);
  at.x = record.Signed(2 + textWords);
  return true;
}

void MetafileWriter::Add(std::uint16_t function, std::vector<std::uint16_t> params) {
  m_records.push_back({function, std::move(params)});
}

// Mirrors the player's object table so that the returned index matches the slot playback will
// choose. After creating 0, 1 and 2 and deleting 1, the next object gets 1 again.
std::uint16_t MetafileWriter::AddObject(std::uint16_t function, std::vector<std::uint16_t> params) {
  const auto free = std::find(m_slots.begin(), m_slots.end(), false);
  // Worked out before push_back, which may invalidate the iterator.
  const auto index = static_cast<std::uint16_t>(free - m_slots.begin());
  if (free == m_slots.end()) {
    m_slots.push_back(true);
  } else {
    *free = true;
  }
  // Deleting frees a slot without shrinking the table, so this is the peak size, which Finish
  // writes as the object count.
  m_objectTableSize = std::max(m_objectTableSize, m_slots.size());
  Add(function, std::move(params));
  return index;
}

// Remembers the origin as well as recording it, because Finish derives the placeable bounding box
// from the latest origin and extent. The record takes y before x.
void MetafileWriter::SetWindowOrg(std::int16_t x, std::int16_t y) {
  m_windowOrg = {x, y};
  Add(kMetaSetWindowOrg, {U(y), U(x)});
}

void MetafileWriter::SetWindowExt(std::int16_t x, std::int16_t y) {
  m_windowExt = {x, y};
  Add(kMetaSetWindowExt, {U(y), U(x)});
}

void MetafileWriter::SetBkMode(std::uint16_t mode) {
  Add(kMetaSetBkMode, {mode});
}
void MetafileWriter::SetPolyFillMode(std::uint16_t mode) {
  Add(kMetaSetPolyFillMode, {mode});
}
void MetafileWriter::SetTextAlign(std::uint16_t flags) {
  Add(kMetaSetTextAlign, {flags});
}
void MetafileWriter::SaveDc() {
  Add(kMetaSaveDc, {});
}
void MetafileWriter::RestoreDc() {
  Add(kMetaRestoreDc, {U(-1)});
}

void MetafileWriter::SetTextColor(std::uint32_t colour) {
  std::vector<std::uint16_t> p;
  PutColour(p, colour);
  Add(kMetaSetTextColor, std::move(p));
}

std::uint16_t MetafileWriter::CreatePen(std::uint16_t style, std::int16_t width,
                                        std::uint32_t colour) {
  // The pen width is stored as an x, y pair; the zero is the y half.
  std::vector<std::uint16_t> p = {style, U(width), 0};
  PutColour(p, colour);
  return AddObject(kMetaCreatePenIndirect, std::move(p));
}

std::uint16_t MetafileWriter::CreateBrush(std::uint16_t style, std::uint32_t colour,
                                          std::uint16_t hatch) {
  std::vector<std::uint16_t> p = {style};
  PutColour(p, colour);
  p.push_back(hatch);
  return AddObject(kMetaCreateBrushIndirect, std::move(p));
}

// Builds the font description as bytes, since it mixes shorts, single bytes and text, then
// regroups them into words. The fixed part is 18 bytes, with the face name right behind it.
std::uint16_t MetafileWriter::CreateFont(std::int16_t height, std::int16_t weight, bool italic,
                                         std::string_view face) {
  // LOGFONT: height, width, escapement, orientation, weight; italic, underline,
  // strike-out, charset, output precision, clip precision, quality, pitch and
  // family; then the face name, NUL-terminated, at most 32 bytes.
  std::vector<std::uint8_t> bytes;
  for (std::int16_t v : {height, std::int16_t{0}, std::int16_t{0}, std::int16_t{0}, weight})
    storage::PutFixed16(bytes, U(v));
  for (std::uint8_t b :
       {std::uint8_t(italic ? 1 : 0), std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0},
        std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
    bytes.push_back(b);
  // Cut to 31 bytes so that the name and its NUL fit the 32-byte limit.
  const std::string_view name = face.substr(0, 31);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  // Parameters are whole words: a 4-letter face gives 18 + 4 + 1 = 23 bytes and needs one more
  // zero.
  if (bytes.size() % 2) bytes.push_back(0);
  std::vector<std::uint16_t> p;
  for (std::size_t i = 0; i < bytes.size(); i += 2) p.push_back(DecodeFixed16(bytes.data() + i));
  return AddObject(kMetaCreateFontIndirect, std::move(p));
}

void MetafileWriter::SelectObject(std::uint16_t index) {
  Add(kMetaSelectObject, {index});
}

// Frees the slot at once, so the next create call may return the same index; the caller must not
// use the old one for the deleted object after that.
void MetafileWriter::DeleteObject(std::uint16_t index) {
  if (index < m_slots.size()) m_slots[index] = false;
  Add(kMetaDeleteObject, {index});
}

void MetafileWriter::MoveTo(std::int16_t x, std::int16_t y) {
  Add(kMetaMoveTo, {U(y), U(x)});
}
void MetafileWriter::LineTo(std::int16_t x, std::int16_t y) {
  Add(kMetaLineTo, {U(y), U(x)});
}

void MetafileWriter::Rectangle(std::int16_t left, std::int16_t top, std::int16_t right,
                               std::int16_t bottom) {
  // Parameters run in the reverse of the argument order: Rectangle(1, 2, 3, 4) is stored as 4, 3,
  // 2, 1.
  Add(kMetaRectangle, {U(bottom), U(right), U(top), U(left)});
}

void MetafileWriter::RoundRect(std::int16_t left, std::int16_t top, std::int16_t right,
                               std::int16_t bottom, std::int16_t cornerWidth,
                               std::int16_t cornerHeight) {
  Add(kMetaRoundRect, {U(cornerHeight), U(cornerWidth), U(bottom), U(right), U(top), U(left)});
}

void MetafileWriter::Ellipse(std::int16_t left, std::int16_t top, std::int16_t right,
                             std::int16_t bottom) {
  Add(kMetaEllipse, {U(bottom), U(right), U(top), U(left)});
}

// Points are stored x before y, unlike the y, x order of MoveTo and LineTo; DecodePoints relies on
// this layout.
void MetafileWriter::Polygon(std::span<const WmfPoint> points) {
  std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(points.size())};
  for (const WmfPoint& pt : points) {
    p.push_back(U(pt.x));
    p.push_back(U(pt.y));
  }
  Add(kMetaPolygon, std::move(p));
}

void MetafileWriter::Polyline(std::span<const WmfPoint> points) {
  std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(points.size())};
  for (const WmfPoint& pt : points) {
    p.push_back(U(pt.x));
    p.push_back(U(pt.y));
  }
  Add(kMetaPolyline, std::move(p));
}

void MetafileWriter::TextOut(std::int16_t x, std::int16_t y, std::string_view text) {
  // The cut keeps the count within the positive range of a signed 16-bit value.
  const std::string_view t = text.substr(0, 32767);
  std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(t.size())};
  for (std::size_t i = 0; i < t.size(); i += 2) {
    const auto lo = static_cast<std::uint8_t>(t[i]);
    // An odd last character is paired with a zero byte: "abc" becomes the count 3, then 'a' with
    // 'b', then 'c' with 0, followed by y and x.
    const auto hi = i + 1 < t.size() ? static_cast<std::uint8_t>(t[i + 1]) : std::uint8_t{0};
    p.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  p.push_back(U(y));
  p.push_back(U(x));
  Add(kMetaTextOut, std::move(p));
}

// Runs over the records twice, because the header in front needs the total and the largest size.
// The writer itself is not changed, so more records can be added and Finish called again.
std::vector<std::uint8_t> MetafileWriter::Finish(bool placeable, std::uint16_t inch) const {
  // Starts with the 9 header words and the 3 of the end record; a lone SaveDc, 3 words without
  // parameters, makes 15. The placeable header is not counted.
  std::uint32_t totalWords = kMetafileHeaderSize / 2 + 3;
  std::uint32_t maxRecord = 3;
  for (const WmfRecord& r : m_records) {
    const auto words = static_cast<std::uint32_t>(3 + r.params.size());
    totalWords += words;
    maxRecord = std::max(maxRecord, words);
  }
  std::vector<std::uint8_t> out;
  if (placeable) {
    std::vector<std::uint8_t> ph;
    storage::PutFixed32(ph, kPlaceableKey);
    storage::PutFixed16(ph, 0);
    storage::PutFixed16(ph, U(m_windowOrg.x));
    storage::PutFixed16(ph, U(m_windowOrg.y));
    // Right and bottom are origin plus extent: origin 10 with extent 200 gives 210.
    storage::PutFixed16(ph, U(static_cast<std::int16_t>(m_windowOrg.x + m_windowExt.x)));
    storage::PutFixed16(ph, U(static_cast<std::int16_t>(m_windowOrg.y + m_windowExt.y)));
    storage::PutFixed16(ph, inch);
    storage::PutFixed32(ph, 0);
    std::uint16_t sum = 0;
    // Must run while ph holds just the 20 bytes before the checksum, the same ten words
    // WalkMetafile adds up.
    for (std::size_t i = 0; i < ph.size(); i += 2) sum ^= DecodeFixed16(ph.data() + i);
    storage::PutFixed16(ph, sum);
    out = std::move(ph);
  }
  storage::PutFixed16(out, 1);
  storage::PutFixed16(out, kMetafileHeaderSize / 2);
  storage::PutFixed16(out, 0x0300);
  storage::PutFixed32(out, totalWords);
  storage::PutFixed16(out, static_cast<std::uint16_t>(m_objectTableSize));
  storage::PutFixed32(out, maxRecord);
  storage::PutFixed16(out, 0);
  for (const WmfRecord& r : m_records) {
    storage::PutFixed32(out, static_cast<std::uint32_t>(3 + r.params.size()));
    storage::PutFixed16(out, r.function);
    for (std::uint16_t w : r.params) storage::PutFixed16(out, w);
  }
  storage::PutFixed32(out, 3);
  storage::PutFixed16(out, kMetaEof);
  return out;
}

// Sides below 1 are raised to 1, and with 1.0 as the first argument a NaN side becomes 1 too. An
// 800 by 600 device gets 32 * 480000 = 15360000 pixels of work.
DrawBudget::DrawBudget(double deviceWidth, double deviceHeight)
    : m_width(std::max(1.0, deviceWidth)),
      m_height(std::max(1.0, deviceHeight)),
      m_left(kDeviceCovers * m_width * m_height) {}

// Record number 20000 is still accepted; the next one sets the exhausted flag, which also makes
// Shape refuse from then on.
bool DrawBudget::Record() {
  if (m_exhausted) return false;
  if (m_records >= kMaxRecords) {
    m_exhausted = true;
    return false;
  }
  ++m_records;
  return true;
}

// Prices a shape before it is drawn. A line from (10, 50) to (110, 50) with pen 4 grows by 3 on
// each side to 106 * 6 = 636 pixels, and its two points add 2 * 25, so 686 are charged if the
// device holds the whole box.
bool DrawBudget::Shape(double x0, double y0, double x1, double y1, double pen,
                       std::size_t points) {
  if (m_exhausted) return false;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    m_exhausted = true;
    return false;
  }
  pen = ClampToDevice(std::abs(pen));
  // Half the pen lies on either side of the outline; the extra pixel gives even a thin horizontal
  // line some area.
  const double grow = pen / 2 + 1;
  const double left = std::clamp(std::min(x0, x1) - grow, 0.0, m_width);
  const double right = std::clamp(std::max(x0, x1) + grow, 0.0, m_width);
  const double top = std::clamp(std::min(y0, y1) - grow, 0.0, m_height);
  const double bottom = std::clamp(std::max(y0, y1) + grow, 0.0, m_height);
  double cost = (right - left) * (bottom - top);
  // Point costs are not cut to the device, so a long polyline outside it still uses up budget.
  cost += static_cast<double>(points) * (pen + 1) * (pen + 1);
  // Written as a negation so that a NaN cost is refused as well.
  if (!(cost <= m_left)) {
    m_exhausted = true;
    return false;
  }
  m_left -= cost;
  return true;
}

double DrawBudget::ClampToDevice(double size) const {
  // The negated test sends NaN to 0 along with negative sizes. The upper limit is the longer side:
  // 5000 becomes 800 on an 800 by 600 device.
  if (!(size >= 0)) return 0;
  return std::min(size, std::max(m_width, m_height));
}

bool DrawBudget::Save() {
  if (m_saved >= kMaxSavedStates) {
    // Counting the refused saves lets Restore match them up. With 66 nested saves, 2 are refused,
    // so the first two restores are ignored and the third undoes save 64.
    ++m_ignoredSaves;
    return false;
  }
  ++m_saved;
  return true;
}

bool DrawBudget::Restore() {
  // Refused saves are the innermost ones, so their restores arrive first and must be used up
  // before a real state is popped.
  if (m_ignoredSaves > 0) {
    --m_ignoredSaves;
    return false;
  }
  if (m_saved == 0) return false;
  --m_saved;
  return true;
}

}  // namespace veltrix::media
