import "side-effect";
import def from "./default.js";
import * as ns from "./ns.js";
import { a, b as c, default as d } from "./named.js";
import def2, { e } from "./both.js";
import def3, * as ns2 from "./both2.js";
import json from "./data.json" with { type: "json" };
export const x = 1, y = 2;
export let z;
export function f() {}
export function* g() {}
export async function h() {}
export class K {}
export { a, c as renamed };
export {};
export { q } from "./q.js";
export * from "./all.js";
export default function () {}
console.log(import.meta.url);
const lazy = await import("./lazy.js");
