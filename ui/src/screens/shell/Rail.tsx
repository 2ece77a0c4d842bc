import type { ReactNode } from 'react';

import { texts } from '../../i18n/catalogue';
import { ActivityIcon, GearIcon, GridIcon } from './icons';
import { useNavigation } from './viewState';

/** The rail's frame; the program icons are handed in as `icons`. */
export function Rail({ icons }: { icons?: ReactNode }) {
  const { view, showAll, showActivity, showSettings } = useNavigation();
  return (
    <nav className="rail">
      <button
        className="rail-button"
        title={texts.rail.allTooltip}
        aria-label={texts.rail.allTooltip}
        aria-current={view.kind === 'all' ? 'page' : undefined}
        onClick={showAll}
      >
        <GridIcon />
        <span className="rail-button-label">All</span>
      </button>
      <div className="rail-divider" />
      <div className="rail-strip">{icons}</div>
      <div className="rail-divider" />
      <button
        className="rail-button"
        title={texts.rail.activityTooltip}
        aria-label={texts.rail.activityTooltip}
        aria-current={view.kind === 'activity' ? 'page' : undefined}
        onClick={showActivity}
      >
        <ActivityIcon />
        <span className="rail-button-label">{texts.rail.activityLabel}</span>
      </button>
      <button
        className="rail-button"
        title={texts.rail.settingsTooltip}
        aria-label={texts.rail.settingsTooltip}
        aria-current={view.kind === 'settings' ? 'page' : undefined}
        onClick={showSettings}
      >
        <GearIcon />
        <span className="rail-button-label">Settings</span>
      </button>
    </nav>
  );
}
