let a = 1
let b = 2
a
++b
const c = a
;(function () {})()
const d = b
;[1, 2].forEach(f)
const t = c
;`x`.length
var e = d
/re/g.test(e)
x = y
-z
i
++
j
function r() {
    return
    x
}
