import { a } from "./a.mjs";
export function f(x) {
	if (x) {
		return a;
	}
	return 0;
}
