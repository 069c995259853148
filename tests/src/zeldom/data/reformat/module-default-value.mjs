export default 1 + 1
export { v }
let v
