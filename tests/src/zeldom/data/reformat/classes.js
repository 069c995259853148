class A {}
class B extends A {
    constructor(x) { super(x); this.x = x; }
    get value() { return this.x }
    set value(v) { this.x = v }
    static create() { return new B(1) }
    *[Symbol.iterator]() { yield 1 }
    async load() { await this.fetch() }
    async *stream() { for await (const c of this.src) yield c }
    ['computed' + name]() {}
    static get count() { return 0 }
    'quoted'() {}
    123() {}
}
class C {
    field;
    initialized = 1;
    static counter = 0;
    #secret = 2;
    static #hidden;
    get #priv() { return this.#secret }
    #method() { return #secret in this }
    static { C.counter = 1; init(); }
    static {}
    [computed] = 3;
    'str' = 4;
    *gen() {}
}
const D = class Named { m() {} };
const E = class extends (mixin(A, B)) {};
class F { static async *[Symbol.asyncIterator]() {} static static() {} get() {} set() {} async() {} }
