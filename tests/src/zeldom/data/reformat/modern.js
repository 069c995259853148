async function main() {
    const r = await fetch(url);
    for await (const chunk of r.body) process(chunk);
    await Promise.all([a(), b()]);
    return await r?.json?.();
}
async function* agen() { yield await x; }
const big = 123456789012345678901234567890n;
const sep = 1_000_000.000_001;
obj.a ??= {};
obj.b ||= [];
obj.c &&= obj.c.d;
const v = obj?.deep?.[key]?.(arg) ?? fallback;
const m = import("./module.js");
label: {
    break label;
}
const re = /(?<year>\d{4})-(?<month>\d{2})/u;
const { a = 1, b: { c } = {}, ...rest } = source;
const [first, , third = 3, ...others] = list;
function defaults({ a, b } = {}, [c, d] = [], e = a + c) {}
new Map([[1, "one"], [2, "two"]]);
