// The hook through which the portable text code lets pending window events
// run during long conversions. Nothing happens until a dispatcher is set;
// the Windows program connects it to the platform's event dispatch.
#pragma once

namespace corvix::text {

void SetEventDispatch(void (*dispatch)());
void DispatchEvents();

}  // namespace corvix::text
