#pragma once
// The busy cursor shown over the whole program during long operations. Main thread only.

namespace nw {

// Shows the wait cursor on the outermost call and counts the nesting, so that an operation
// that calls another long operation keeps the cursor until the outer one ends.
void BeginWaitCursor();
// Undoes one BeginWaitCursor; the last one brings back the cursor shown before the first. An
// end without a matching begin does nothing.
void EndWaitCursor();

} // namespace nw
