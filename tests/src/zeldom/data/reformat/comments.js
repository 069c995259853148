#!/usr/bin/env node
// first
const a = 1 // after

/* block
   two lines */
function f(/* none */) {
    return a /* r */
}
f(1, /* two */ 2)
