#pragma once
// Standard Windows metafiles: a writer for the records a background picture
// uses, and a parser that walks any metafile's records for the player.
//
// Optional placeable header (22 bytes), in front of the metafile proper:
//   OFFSET  SIZE  FIELD
//   0       4     key 0x9AC6CDD7 (bytes D7 CD C6 9A)
//   4       2     hmf, 0
//   6       8     bounding box: left, top, right, bottom (signed, logical units)
//   14      2     inch: logical units per inch
//   16      4     reserved, 0
//   20      2     checksum: XOR of the ten 16-bit words before it
//
// Metafile header (18 bytes):
//   0       2     mtType: 1 in memory, 2 on disk
//   2       2     mtHeaderSize: 9 (words)
//   4       2     mtVersion: 0x0100 or 0x0300
//   6       4     mtSize: size of header and records in 16-bit words
//   10      2     mtNoObjects: size of the object table
//   12      4     mtMaxRecord: largest record in words
//   16      2     mtNoParameters: 0
//
// Records, until the end record (size 3, function 0):
//   0       4     rdSize: record size in words, this field included (at least 3)
//   4       2     rdFunction
//   6       ...   parameters, 16-bit words (rdSize - 3 of them)

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/result.h"

namespace veltrix::media {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderSize = 22;
constexpr std::size_t kMetafileHeaderSize = 18;

// Record functions (the meaning of the parameters, in file order, follows each).
enum WmfFunction : std::uint16_t {
  kMetaEof = 0x0000,
  kMetaSaveDc = 0x001E,
  kMetaSetBkMode = 0x0102,            // mode (1 transparent, 2 opaque)
  kMetaSetMapMode = 0x0103,           // mode
  kMetaSetPolyFillMode = 0x0106,      // mode (1 alternate, 2 winding)
  kMetaRestoreDc = 0x0127,            // saved state (-1 = the last)
  kMetaSelectObject = 0x012D,         // object index
  kMetaSetTextAlign = 0x012E,         // flags
  kMetaDeleteObject = 0x01F0,         // object index
  kMetaSetTextColor = 0x0209,         // COLORREF (2 words)
  kMetaSetWindowOrg = 0x020B,         // y, x
  kMetaSetWindowExt = 0x020C,         // y, x
  kMetaLineTo = 0x0213,               // y, x
  kMetaMoveTo = 0x0214,               // y, x
  kMetaCreatePenIndirect = 0x02FA,    // style, width x, width y, COLORREF
  kMetaCreateFontIndirect = 0x02FB,   // LOGFONT: 5 shorts, 8 bytes, face name
  kMetaCreateBrushIndirect = 0x02FC,  // style, COLORREF, hatch
  kMetaPolygon = 0x0324,              // count, count points (x, y)
  kMetaPolyline = 0x0325,             // count, count points (x, y)
  kMetaEllipse = 0x0418,              // bottom, right, top, left
  kMetaRectangle = 0x041B,            // bottom, right, top, left
  kMetaTextOut = 0x0521,              // count, bytes (padded to a word), y, x
  kMetaRoundRect = 0x061C,            // corner height, corner width, bottom, right, top, left
};

// COLORREF: 0x00BBGGRR.
constexpr std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16);
}

struct WmfPoint {
  std::int16_t x = 0, y = 0;
  bool operator==(const WmfPoint&) const = default;
};

struct WmfRecord {
  std::uint16_t function = 0;
  std::vector<std::uint16_t> params;

  // Parameter i as a signed value, 0 when the record has fewer parameters.
  std::int16_t Signed(std::size_t i) const;
  // The COLORREF of the two parameters from i on, 0 when they are missing.
  std::uint32_t Colour(std::size_t i) const;
  bool operator==(const WmfRecord&) const = default;
};

struct WmfHeader {
  bool placeable = false;
  bool placeableChecksumOk = false;  // a bad checksum is noted, the picture still plays
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;  // placeable bounding box
  std::uint16_t inch = 0;
  std::uint16_t type = 0;
  std::uint16_t version = 0;
  std::uint32_t sizeWords = 0;
  std::uint16_t objectCount = 0;
  std::uint32_t maxRecordWords = 0;
};

// Why a metafile is refused: the detail of ParseMetafile's Status
// (WmfFaultOf), whose code is kCorrupt for every one of them.
enum class WmfFault : std::uint8_t {
  kOk = 0,
  kTruncated,  // shorter than a header, or than the size the header states
  kBadHeader,  // header fields that no metafile has
  kBadRecord,  // a record smaller than its own header or running past the end
  kNoEnd,      // the records stop without an end record
};

// Walks the records of a whole file (with or without the placeable header)
// up to the end record, which is not included. On failure `records` is empty.
storage::Status ParseMetafile(std::span<const std::uint8_t> file, WmfHeader& header,
                              std::vector<WmfRecord>& records);
// The fault a Status of ParseMetafile reports (kOk for success).
WmfFault WmfFaultOf(const storage::Status& status);

// The work a playback of a metafile may do on a device of a given size: a
// picture is outside input, and a few hundred kilobytes of records (wide pens,
// huge fonts, long polylines, deep state stacks) could otherwise keep a player
// busy for many seconds on every showing. A player asks the budget before
// each record and stops at the first refusal: the picture is then drawn as far
// as the budget went. All sizes are in device pixels.
class DrawBudget {
 public:
  // Records played at most, whatever they are (a real background has dozens).
  static constexpr std::size_t kMaxRecords = 20000;
  // Saved states kept at most; deeper saves (and their restores) are ignored.
  static constexpr std::size_t kMaxSavedStates = 64;
  // Drawing may cover the device this many times over.
  static constexpr double kDeviceCovers = 32;

  DrawBudget(double deviceWidth, double deviceHeight);

  // Counts one record; false once kMaxRecords have been played or the drawing
  // budget is spent.
  bool Record();
  // Charges a shape drawn over the box (x0, y0)-(x1, y1) with a pen `pen`
  // wide through `points` points: the box grown by the pen and cut to the
  // device, plus each point's share of the stroke. False when the budget
  // cannot pay for it (the shape is then not drawn, and nothing after it).
  bool Shape(double x0, double y0, double x1, double y1, double pen, std::size_t points);
  // Pen widths and font sizes beyond the device draw nothing more; clamped to it.
  double ClampToDevice(double size) const;

  // A SaveDC: false (ignore it) when kMaxSavedStates are already saved.
  bool Save();
  // A RestoreDC: false (ignore it) when it pairs with a save that was ignored
  // or nothing is saved.
  bool Restore();

  std::size_t records() const { return m_records; }
  bool exhausted() const { return m_exhausted; }

 private:
  double m_width, m_height;
  double m_left;  // drawing work still to spend, in pixels
  std::size_t m_records = 0;
  std::size_t m_saved = 0;
  std::size_t m_ignoredSaves = 0;
  bool m_exhausted = false;
};

// Typed views of record parameters, each checking the counts it reads
// against the record's size: false when the record is too short.
bool DecodePoints(const WmfRecord& record, std::vector<WmfPoint>& points);     // polygon, polyline
bool DecodeTextOut(const WmfRecord& record, std::string& text, WmfPoint& at);  // text out

class MetafileWriter {
 public:
  MetafileWriter() = default;

  void SetWindowOrg(std::int16_t x, std::int16_t y);
  void SetWindowExt(std::int16_t x, std::int16_t y);
  void SetBkMode(std::uint16_t mode);
  void SetPolyFillMode(std::uint16_t mode);
  void SetTextColor(std::uint32_t colour);
  void SetTextAlign(std::uint16_t flags);
  void SaveDc();
  void RestoreDc();

  // Object creators return the object's index in the table, which is the
  // lowest free slot, as playback assigns it.
  std::uint16_t CreatePen(std::uint16_t style, std::int16_t width, std::uint32_t colour);
  std::uint16_t CreateBrush(std::uint16_t style, std::uint32_t colour, std::uint16_t hatch = 0);
  // A font of `height` logical units (negative: character height), weight 400 or 700.
  std::uint16_t CreateFont(std::int16_t height, std::int16_t weight, bool italic,
                           std::string_view face);
  void SelectObject(std::uint16_t index);
  void DeleteObject(std::uint16_t index);

  void MoveTo(std::int16_t x, std::int16_t y);
  void LineTo(std::int16_t x, std::int16_t y);
  void Rectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
  void RoundRect(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                 std::int16_t cornerWidth, std::int16_t cornerHeight);
  void Ellipse(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
  void Polygon(std::span<const WmfPoint> points);
  void Polyline(std::span<const WmfPoint> points);
  // Text in code page 1252, at most 32767 bytes.
  void TextOut(std::int16_t x, std::int16_t y, std::string_view text);

  // The records so far.
  const std::vector<WmfRecord>& records() const { return m_records; }

  // The file: with `placeable`, the placeable header whose bounding box is
  // the window set last (origin and extent) at `inch` units per inch.
  std::vector<std::uint8_t> Finish(bool placeable, std::uint16_t inch = 96) const;

 private:
  void Add(std::uint16_t function, std::vector<std::uint16_t> params);
  std::uint16_t AddObject(std::uint16_t function, std::vector<std::uint16_t> params);

  std::vector<WmfRecord> m_records;
  std::vector<bool> m_slots;  // object table: true while the slot holds an object
  std::size_t m_objectTableSize = 0;
  WmfPoint m_windowOrg;
  WmfPoint m_windowExt{1, 1};
};

}  // namespace veltrix::media
