x = a + b * c - d / e % f ** g;
x = (a + b) * c;
x = a << 1 >> 2 >>> 3 & 4 | 5 ^ 6;
x = (a && b || c) ?? d;
x = (a ?? b) || c;
x = a < b, b <= c, c > d, d >= e;
x = a == b != c === d !== e;
x = a instanceof B && "k" in o;
x += 1; x -= 1; x *= 2; x /= 2; x %= 3; x **= 2;
x <<= 1; x >>= 1; x >>>= 1; x &= 1; x |= 1; x ^= 1;
x &&= y; x ||= y; x ??= y;
x = !a, ~b, -c, +d, - -e, + +f, -(-g), - --h, + ++i, typeof j, void 0, delete o.p;
x = i++ + ++i - i-- - --i;
x = a ? b : c ? d : e;
x = (a, b), c;
x = [], [1], [1, 2], [, 1], [1, , 2], [1, ,], [1, , ,], [,], [, ,], [, , 1, ,], [...a, ...b];
x = {}, { a }, { a: 1, "b": 2, 3: c, [d]: 4, ...e };
x = { get a() { return 1 }, set a(v) {}, m() {}, *gen() {}, async am() {}, async *ag() {} };
x = { 1e3: a, 0x10: b, 1234567: c, .5: d };
x = a.b.c[d][e](f)(g).h;
x = a?.b?.[c]?.(d);
x = new A, new A(), new A.B(c), new (f())(), new new A()();
function target() { x = new.target; }
class S extends B { m() { x = this.a, super.b; } }
x = 1 .toString() + 1.5.toFixed() + 1..toString();
x = `plain`, `a${b}c${d}e`, tag`t${x}`, a.b`c`;
x = /re/g.test(s) ? /[/]\//.source : /x/gimsuy;
x = 10n + 0x1Fn + 1_000_000 + 0b1010 + 0o777 + 1e-7 + .5;
x = "double" + 'single' + "esc\"aped\\" + 'it\'s';
x = a => a, (a) => a, (a, b) => a + b, () => ({}), ({ a }) => a, ([a]) => a, (...r) => r;
x = (a = 1) => a;
x = async a => await a, async (a, b) => { await a; };
x = function () {}, function named(a, b = 2, ...c) { return c; }, function* () { yield; yield 1; yield* g(); };
x = class {}, class Named extends Base {};
(function () {})();
(() => {})();
({ a } = b);
[a, b] = [b, a];
({ a: { b: [c] } } = d);
[a = 1, [b] = [], { c } = {}] = e;
x = a
  ? b
  : c;
