#include "SftpPosixRename.h"

#include <libssh/libssh.h>

#include <cstdint>
#include <vector>

namespace {
constexpr uint8_t kExtendedRequest = 200;  // SSH_FXP_EXTENDED
constexpr uint8_t kStatusReply = 101;      // SSH_FXP_STATUS
constexpr uint32_t kLongestReply = 64 * 1024;

// Writes the value big-endian, the order every SFTP length and number uses.
void AddUint32(std::vector<char>& packet, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<char>((value >> shift) & 0xff));
}

void AddString(std::vector<char>& packet, const std::string& text) {
    AddUint32(packet, static_cast<uint32_t>(text.size()));
    packet.insert(packet.end(), text.begin(), text.end());
}

// Reads a big-endian value; each caller makes sure offset plus four lies within `bytes`.
uint32_t Uint32At(const std::vector<char>& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

// Reads exactly `count` bytes; false on a timeout, the channel's end or an error.
bool ReadExactly(ssh_channel channel, char* into, uint32_t count, int timeoutMs) {
    uint32_t have = 0;
    // A read may return fewer bytes than asked for, so reading goes on until all have come.
    while (have < count) {
        const int n = ssh_channel_read_timeout(channel, into + have, count - have, 0, timeoutMs);
        if (n <= 0) return false;  // 0: nothing within the time, or the channel ended
        have += static_cast<uint32_t>(n);
    }
    return true;
}
}  // namespace

int SendPosixRename(sftp_session sftp, const std::string& from, const std::string& to,
                    int timeoutMs, std::string& message) {
    const uint32_t id = ++sftp->id_counter;  // the next number libssh would give a request
    std::vector<char> packet;
    // The layout is length, type byte, id, then three strings; the length counts all but its own
    // four bytes, so renaming "a" to "b" gives 1+4+28+5+5 = 43.
    AddUint32(packet, 0);  // the length, set below
    packet.push_back(static_cast<char>(kExtendedRequest));
    AddUint32(packet, id);
    AddString(packet, "posix-rename@openssh.com");
    AddString(packet, from);
    AddString(packet, to);
    const uint32_t length = static_cast<uint32_t>(packet.size() - 4);
    for (int i = 0; i < 4; ++i) packet[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
    if (ssh_channel_write(sftp->channel, packet.data(), static_cast<uint32_t>(packet.size())) !=
        static_cast<int>(packet.size())) {
        message = "the request could not be sent";
        return -1;
    }

    std::vector<char> header(4);
    if (!ReadExactly(sftp->channel, header.data(), 4, timeoutMs)) {
        message = "no answer";
        return -1;
    }
    const uint32_t replyLength = Uint32At(header, 0);
    // type, id and status at least; a hostile length does not make us read on.
    if (replyLength < 9 || replyLength > kLongestReply) {
        message = "a malformed answer";
        return -1;
    }
    // Within the reply, the type is at 0, the id at 1, the status at 5, and an optional message
    // string has its length at 9 and its text from 13.
    std::vector<char> reply(replyLength);
    if (!ReadExactly(sftp->channel, reply.data(), replyLength, timeoutMs)) {
        message = "no answer";
        return -1;
    }
    if (static_cast<uint8_t>(reply[0]) != kStatusReply || Uint32At(reply, 1) != id) {
        message = "an answer to another request";
        return -1;
    }
    const int status = static_cast<int>(Uint32At(reply, 5));
    message.clear();
    if (replyLength >= 13) {
        const uint32_t textLength = Uint32At(reply, 9);
        // The text is taken only if it fits within the bytes read; otherwise the message stays
        // empty.
        if (textLength <= replyLength - 13) message.assign(reply.data() + 13, textLength);
    }
    return status;
}
