/**
 * A documented function.
 * @param {number} x
 */
export function documented(x) { // trailing on the brace line
    if (x) { // after the brace
        return 1; // after return
    } else {
        // only a comment
    }
    switch (x) {
        // before the first case
        case 1: // after the colon
            break;
        default:
            // inside default
    }
    const o = {
        a: 1, // after a
        // before b
        b: 2,
    };
    const arr = [1, /* hole */ , 3];
    class K {
        // before the method
        m() {} // after the method
        /* before the field */ f = 1;
    }
    return o; /* after everything */
}
// the last line
