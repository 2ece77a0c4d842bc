import type { ReactNode } from 'react';

import { texts } from '../../i18n/texts';
import { ActivityIcon, GearIcon, GridIcon } from './icons';
import { useNavigation, type ViewState } from './viewState';

function RailButton({
  kind,
  tooltip,
  label,
  icon,
  onClick,
}: {
  kind: ViewState['kind'];
  tooltip: string;
  label: string;
  icon: ReactNode;
  onClick(): void;
}) {
  const { view } = useNavigation();
  return (
    <button
      className="rail-button"
      title={tooltip}
      aria-label={tooltip}
      aria-current={view.kind === kind ? 'page' : undefined}
      onClick={onClick}
    >
      {icon}
      <span className="rail-button-label">{label}</span>
    </button>
  );
}

/** The rail's frame; the program icons are handed in as `icons`. */
export function Rail({ icons }: { icons?: ReactNode }) {
  const { showAll, showActivity, showSettings } = useNavigation();
  return (
    <nav className="rail">
      <RailButton
        kind="all"
        tooltip={texts.rail.allTooltip}
        label={texts.rail.allLabel}
        icon={<GridIcon />}
        onClick={showAll}
      />
      <div className="rail-divider" />
      <div className="rail-strip">{icons}</div>
      <div className="rail-divider" />
      <RailButton
        kind="activity"
        tooltip={texts.rail.activityTooltip}
        label={texts.rail.activityLabel}
        icon={<ActivityIcon />}
        onClick={showActivity}
      />
      <RailButton
        kind="settings"
        tooltip={texts.rail.settingsTooltip}
        label={texts.rail.settingsLabel}
        icon={<GearIcon />}
        onClick={showSettings}
      />
    </nav>
  );
}
