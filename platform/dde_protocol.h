#pragma once
// The frames of the DDE transport: how a client and the reader exchange
// transactions over the per-user local socket (docs/DDE.md describes them for
// other programs). Every frame is one message; the client sends one and waits
// for the reader's reply before it sends the next.
//
// A frame, all numbers little-endian:
//
//   offset  size  field
//   0       4     L, the length of the rest of the frame (kMinBody..kMaxBody)
//   4       1     protocol version, kProtocolVersion
//   5       2     type: a transaction type (platform/dde.h), or kReply
//   7       4     conversation
//   11      4     clipboard format
//   15      4     value: the result of a reply, 0 in a request
//   19      1     N1, the length of name 1 (the topic)
//   20      N1    name 1
//   20+N1   1     N2, the length of name 2 (the service, or the item)
//   21+N1   N2    name 2
//   21+N1+N2 1    1 when data follows, 0 when there is none
//   22+N1+N2 4    D, the length of the data (only when data follows, at most kMaxData)
//   26+N1+N2 D    the data
//
// A frame whose lengths disagree with L, whose version is not ours, or whose
// L is out of range is malformed: the reader closes the connection.
//
// A reply whose data is longer than kMaxData comes as several frames: each
// but the last has type kReplyPart and carries the next kMaxData bytes of the
// data (value 0, no names); the last is the kReply frame with the rest of the
// data and the value. A client takes at most kMaxReplyData bytes in all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrix::platform {

inline constexpr std::uint8_t kProtocolVersion = 1;
// The type of the reader's answer to a request frame.
inline constexpr std::uint16_t kReply = 0x0001;
// A piece of a long reply's data; the kReply frame follows with the rest.
inline constexpr std::uint16_t kReplyPart = 0x0002;
// Sent instead of a reply, and the connection closed, when the reader already
// serves as many connections as it takes.
inline constexpr std::uint16_t kBusy = 0x0003;
inline constexpr std::size_t kMaxName = 255;
inline constexpr std::size_t kMaxData = 65536;
inline constexpr std::size_t kMinBody = 18;
inline constexpr std::size_t kMaxBody = kMinBody + 2 * kMaxName + 4 + kMaxData;
// The longest reply data in all: a WordSearch reply listing every 3-byte list
// position.
inline constexpr std::size_t kMaxReplyData = 12 + 3 * (std::size_t{1} << 24);

struct DdeMessage {
  std::uint16_t type = 0;
  std::uint32_t conversation = 0;
  std::uint32_t format = 0;
  std::uint32_t value = 0;
  std::string name1;
  std::string name2;
  std::optional<std::string> data;
  bool operator==(const DdeMessage&) const = default;
};

// The frame of `message`; nullopt when a name or the data is over its limit.
std::optional<std::string> EncodeFrame(const DdeMessage& message);

// The frames of a reply (type kReply), its data split as above when it is
// longer than kMaxData; nullopt when a name is over its limit or the data
// over kMaxReplyData.
std::optional<std::string> EncodeReplyFrames(const DdeMessage& reply);

// Reads frames from a byte stream as it arrives. It never holds more than one
// frame: wanted() says how many bytes the frame in progress still needs, and a
// caller gives it no more than that.
class FrameReader final {
 public:
  enum class Status { kNeedMore, kMessage, kMalformed };

  // The bytes the current frame still needs (at least 1 until it is complete).
  std::size_t wanted() const;
  // Takes `bytes` (at most wanted() of them; more is malformed). kMessage puts
  // the complete frame into `message` and starts the next one.
  Status feed(std::string_view bytes, DdeMessage& message);
  // Whether part of a frame has arrived.
  bool inFrame() const { return !m_buffer.empty(); }

 private:
  std::string m_buffer;
  std::size_t m_bodyLength = 0;  // 0 until the length field is read
  bool m_broken = false;
};

// The message of one whole frame body (the bytes after the length field).
std::optional<DdeMessage> DecodeBody(std::string_view body);

}  // namespace veltrix::platform
