import { Component, type ReactNode } from 'react';

import { BackendOff } from '../../backend/backendOff';
import { logFailure } from '../../native/bridge';
import { report } from '../../telemetry/telemetry';

/** The name under which a failed region is reported. */
export type Region = 'banner' | 'rail' | 'program' | 'library' | 'settings';

interface RegionProps {
  region: Region;
  /** Shown nothing instead of the region without the backend. */
  hideOnFailure?: boolean;
  children: ReactNode;
}

/** Renders nothing if even the region without the backend fails. */
class LastResort extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}

/**
 * A failing query (a function missing after a deploy, a thrown error, a
 * validator mismatch) throws while rendering. Caught here, it takes down only
 * this region, which is drawn again without the backend, and is reported once.
 */
export class RegionBoundary extends Component<RegionProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    logFailure(`${this.props.region} region failed:`, error);
    report({
      severity: 'warning',
      area: 'interface',
      code: 'region_failed',
      message: error,
      context: this.props.region,
    });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    if (this.props.hideOnFailure) return null;
    return (
      <BackendOff.Provider value={true}>
        <LastResort>{this.props.children}</LastResort>
      </BackendOff.Provider>
    );
  }
}
