"a directive prologue";
var a = 1, b, c = [1, 2];
let d; const e = 5
;;
if (a) b = 1; else if (c) b = 2; else { b = 3 }
if (a) if (b) c(); else d();
if (a) ; else ;
for (;;) break;
for (var i = 0, j = 10; i < j; i++, j--) continue;
for (let k in obj) ;
for (const [k, v] of map) { use(k, v) }
for (x of y) x++
for (a.b in c) {}
while (i--) { if (i % 2) continue; }
do i++; while (i < 10)
do { i++ } while (i < 10); f()
outer: for (;;) { inner: while (true) { break outer; continue inner } }
switch (x) {
case 1:
case 2: f(); break
default:
  g()
case 3: { h() }
}
switch (y) {}
switch (z) { default: }
try { f() } catch (e) { g(e) } finally { h() }
try { f() } catch { g() }
try { f() } catch ({ message, code: [first] }) { g(message, first) }
try { f() } finally {}
with (o) { p = q }
throw new Error("x")
debugger
debugger;
label: function labelled() {}
{ nested; { deeper } }
function f() { return }
function g() { return 1, 2 }
