// ES module form of the Quillgate client: import { sign, verifySign } from "./quillgate.mjs".
import "./quillgate.js";

const q = globalThis.Quillgate;
export const {
  SUCCESS, NOT_FOUND, QuillgateError, configure, buildRequest, parseAnswer, call,
  init, softInit, end, login, logout, read, getDevSerialNum, readInfoByOid, readInfoByOidSingle, sign, verifySign,
} = q;
export default q;
