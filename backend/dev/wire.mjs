// Encodings shared by the sync protocol and the HTTP API.
import { ConvexError, convexToJson } from 'convex/values';

/** A u64 timestamp as the sync protocol carries it: little-endian bytes in base64. */
export function encodeTs(ts) {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64LE(ts);
  return bytes.toString('base64');
}

/** The error text and data a client sees for a failed function. */
export function describeFailure(error) {
  if (error instanceof ConvexError || (error && error.data !== undefined && error.name === 'ConvexError')) {
    return { errorMessage: error.message, errorData: convexToJson(error.data) };
  }
  const message = String(error?.message ?? error);
  if (message.startsWith('Validator error: ')) {
    return { errorMessage: `ArgumentValidationError: ${message.slice('Validator error: '.length)}` };
  }
  return { errorMessage: `Uncaught Error: ${message}` };
}
