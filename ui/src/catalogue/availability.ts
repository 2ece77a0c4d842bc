import type { ProgramRecord } from './programs';

export function isDevPreview(program: ProgramRecord, devTester: boolean): boolean {
  return program.status === 'soon' && program.devUnlock === true && devTester;
}

/** Only an available program can be installed and started. */
export function isAvailable(program: ProgramRecord, devTester: boolean): boolean {
  return program.status === 'live' || isDevPreview(program, devTester);
}
