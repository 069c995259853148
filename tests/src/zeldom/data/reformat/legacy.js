// Forms that only scripts in the language's legacy mode accept: comments in
// the old HTML way, function declarations as if bodies and labelled, octal
// literals and escapes, with, initializers in for-in heads and duplicates.
x = 1 <!-- a comment
--> another comment
/* c */ --> and one more
y = 2;
z = a-->b;
if (a) function f() {} else function g() {}
a: function h() {}
var o = 010, p = 0777, q = '\0', r = '\101';
with (o) p = q;
var a; var a; function a() {} function k(b, b) {} { function m() {} function m() {} }
try {} catch (e) { var e; } for (var i = 0 in o);
var yield, await, let, static, implements; async = 1; let
x = 1;
function n() { 'use strict'; }
<!-- the last line
