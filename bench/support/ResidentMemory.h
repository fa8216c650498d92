#pragma once

namespace benchsupport {

// The resident memory of this process in KiB (0 when /proc cannot tell).
long residentKilobytes();

} // namespace benchsupport
