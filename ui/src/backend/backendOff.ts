import { createContext, useContext } from 'react';

/**
 * True inside a region whose backend subscription failed: its components then
 * subscribe to nothing and show what they know without the backend.
 */
export const BackendOff = createContext(false);

export function useBackendOff(): boolean {
  return useContext(BackendOff);
}
