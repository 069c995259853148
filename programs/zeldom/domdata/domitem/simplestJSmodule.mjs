export function entry() {}
