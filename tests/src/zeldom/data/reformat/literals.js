const multi = `line one
  line two with trailing spaces   
line three ${value}
    ${nested ? `inner
template` : ""} end`;
const cont = "first \
second";
const emptyTemplate = ``;
const unicode = "\u00e9\u{1F600}";
const nested = { a: { b: { c: [1, { d: 2 }, [3, { e: 4 }]] } } };
const arr = [{ a: 1 }, { b: 2 }];
const fn = function () {
    return {
        key: "value",
        list: [1, 2, 3],
    };
};
