#pragma once
// xcb's replies and errors, which the caller frees with free(), owned.

#include <cstdlib>
#include <memory>

namespace tk::xcb {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); } // NOLINT(cppcoreguidelines-no-malloc): xcb's replies
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

} // namespace tk::xcb
