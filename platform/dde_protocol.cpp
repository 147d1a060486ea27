/*
 * Turns DDE messages into length-prefixed frames and back. Encoding refuses whatever exceeds the
 * limits, and a long reply is cut into part frames followed by the final one. On the receiving
 * side a FrameReader collects the length and then the body, and passes the whole body to
 * DecodeBody, which accepts it only if its fields fill it exactly. The caller asks wanted() before
 * each read and gives feed() no more than that.
 */
#include "platform/dde_protocol.h"

#include "storage/coding.h"

namespace veltrix::platform {
namespace {

using storage::PutFixed16;
using storage::PutFixed32;

// The little-endian field at `at`, which the caller has checked fits.
std::uint32_t get(std::string_view in, std::size_t at, int bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data() + at);
  return bytes == 2 ? storage::DecodeFixed16(p) : storage::DecodeFixed32(p);
}

// Reads a name of one length byte; false when it does not fit.
bool getName(std::string_view body, std::size_t& at, std::string& name) {
  if (at >= body.size()) return false;
  const std::size_t length = static_cast<std::uint8_t>(body[at++]);
  // Compared with what remains rather than added to `at`; the check above keeps the subtraction
  // from wrapping. On success `at` stands just past the name.
  if (length > body.size() - at) return false;
  name.assign(body.substr(at, length));
  at += length;
  return true;
}

}  // namespace

std::optional<std::string> EncodeFrame(const DdeMessage& message) {
  if (message.name1.size() > kMaxName || message.name2.size() > kMaxName) return std::nullopt;
  if (message.data && message.data->size() > kMaxData) return std::nullopt;
  std::string body;
  body.push_back(static_cast<char>(kProtocolVersion));
  PutFixed16(body, message.type);
  PutFixed32(body, message.conversation);
  PutFixed32(body, message.format);
  PutFixed32(body, message.value);
  body.push_back(static_cast<char>(message.name1.size()));
  body += message.name1;
  body.push_back(static_cast<char>(message.name2.size()));
  body += message.name2;
  // The flag keeps absent data apart from an empty block: absent is a single 0, empty is 1
  // followed by a length of 0.
  body.push_back(message.data ? 1 : 0);
  if (message.data) {
    PutFixed32(body, static_cast<std::uint32_t>(message.data->size()));
    body += *message.data;
  }
  std::string frame;
  frame.reserve(4 + body.size());
  PutFixed32(frame, static_cast<std::uint32_t>(body.size()));
  return frame + body;
}

std::optional<std::string> EncodeReplyFrames(const DdeMessage& reply) {
  if (!reply.data || reply.data->size() <= kMaxData) return EncodeFrame(reply);
  if (reply.data->size() > kMaxReplyData) return std::nullopt;
  const std::string_view data(*reply.data);
  std::string frames;
  std::size_t at = 0;
  // The strict comparison leaves at least one byte for the last frame: 65537 bytes go as 65536 and
  // 1, and 131072 as two equal halves, not as two parts and an empty reply.
  for (; data.size() - at > kMaxData; at += kMaxData) {
    DdeMessage part;
    part.type = kReplyPart;
    part.conversation = reply.conversation;
    part.format = reply.format;
    part.data = std::string(data.substr(at, kMaxData));
    // EncodeFrame cannot refuse a part, which has no names and exactly kMaxData bytes, so the
    // result is used unchecked.
    frames += *EncodeFrame(part);
  }
  DdeMessage last = reply;
  last.data = std::string(data.substr(at));
  const std::optional<std::string> frame = EncodeFrame(last);
  if (!frame) return std::nullopt;
  return frames + *frame;
}

std::optional<DdeMessage> DecodeBody(std::string_view body) {
  // The minimum of 18 is 15 bytes of fixed fields, two name lengths and the data flag, so the
  // fixed reads below need no checks of their own.
  if (body.size() < kMinBody || body.size() > kMaxBody) return std::nullopt;
  if (static_cast<std::uint8_t>(body[0]) != kProtocolVersion) return std::nullopt;
  DdeMessage message;
  message.type = static_cast<std::uint16_t>(get(body, 1, 2));
  message.conversation = get(body, 3, 4);
  message.format = get(body, 7, 4);
  message.value = get(body, 11, 4);
  std::size_t at = 15;
  if (!getName(body, at, message.name1) || !getName(body, at, message.name2)) return std::nullopt;
  if (at >= body.size()) return std::nullopt;
  const std::uint8_t hasData = static_cast<std::uint8_t>(body[at++]);
  if (hasData > 1) return std::nullopt;
  if (hasData == 1) {
    if (body.size() - at < 4) return std::nullopt;
    const std::uint32_t length = get(body, at, 4);
    at += 4;
    // The data must run exactly to the end of the body; a shorter or longer length is refused
    // before anything is copied.
    if (length > kMaxData || length != body.size() - at) return std::nullopt;
    message.data = std::string(body.substr(at, length));
    at += length;
  }
  // Catches bytes left over after a flag of 0, where no data length was there to be compared.
  if (at != body.size()) return std::nullopt;
  return message;
}

std::size_t FrameReader::wanted() const {
  if (m_broken) return 0;
  // A length of 0 can mark "not read yet" because feed() rejects bodies under kMinBody. For the
  // smallest frame this asks for 4 bytes, then 18.
  if (m_bodyLength == 0) return 4 - m_buffer.size();
  return 4 + m_bodyLength - m_buffer.size();
}

FrameReader::Status FrameReader::feed(std::string_view bytes, DdeMessage& message) {
  // Breaking is final: wanted() is then 0 and every later call is malformed, since the start of
  // the next frame can no longer be found.
  if (m_broken || bytes.size() > wanted()) {
    m_broken = true;
    return Status::kMalformed;
  }
  m_buffer.append(bytes);
  if (m_bodyLength == 0) {
    if (m_buffer.size() < 4) return Status::kNeedMore;
    const std::uint32_t length = get(m_buffer, 0, 4);
    if (length < kMinBody || length > kMaxBody) {
      m_broken = true;
      return Status::kMalformed;
    }
    m_bodyLength = length;
    // No body bytes can be waiting here, because wanted() stopped at the 4 length bytes.
    return Status::kNeedMore;
  }
  if (m_buffer.size() < 4 + m_bodyLength) return Status::kNeedMore;
  // Decoding comes before the clear because the view points into m_buffer; the message keeps its
  // own copies.
  std::optional<DdeMessage> decoded = DecodeBody(std::string_view(m_buffer).substr(4));
  m_buffer.clear();
  m_bodyLength = 0;
  if (!decoded) {
    m_broken = true;
    return Status::kMalformed;
  }
  message = std::move(*decoded);
  return Status::kMessage;
}

}  // namespace veltrix::platform
