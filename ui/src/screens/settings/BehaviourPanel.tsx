import { useId, useState } from 'react';

import { texts } from '../../i18n/texts';
import type { BehaviourSetting, WindowBehaviour } from '../../native/commands';
import { useBehaviour } from './useBehaviour';

interface Choice {
  setting: BehaviourSetting;
  label: string;
  value(behaviour: WindowBehaviour): boolean;
  /** Why the choice cannot be made now, or null. */
  unavailable?(behaviour: WindowBehaviour): string | null;
  hint?: string;
}

const t = texts.settings;
const choices: Choice[] = [
  {
    setting: 'close_to_tray',
    label: t.closeToTray,
    value: (b) => b.closeToTray,
    unavailable: (b) => (b.trayAvailable || b.closeToTray ? null : t.closeToTrayUnavailable),
    hint: t.closeToTrayHint,
  },
  { setting: 'minimize_on_game_start', label: t.minimizeOnGameStart, value: (b) => b.minimizeOnGameStart },
  {
    setting: 'start_with_system',
    label: t.startWithSystem,
    value: (b) => b.startWithSystem,
    hint: t.startWithSystemHint,
  },
];

export function BehaviourPanel() {
  const { stored, set } = useBehaviour();
  const [saving, setSaving] = useState<BehaviourSetting | null>(null);
  const [failed, setFailed] = useState(false);
  const id = useId();
  const behaviour = stored.state === 'known' ? stored.behaviour : null;

  const change = async (setting: BehaviourSetting, on: boolean) => {
    setSaving(setting);
    const saved = await set(setting, on);
    setSaving(null);
    setFailed(!saved);
  };

  return (
    <section className="page-panel settings-panel" aria-labelledby={`${id}-heading`}>
      <h2 className="page-heading" id={`${id}-heading`}>
        {t.behaviourHeading}
      </h2>
      {choices.map((choice) => {
        const why = behaviour && choice.unavailable ? choice.unavailable(behaviour) : null;
        const note = why ?? choice.hint;
        const field = `${id}-${choice.setting}`;
        return (
          <div className="settings-choice" key={choice.setting}>
            <input
              id={field}
              type="checkbox"
              className="settings-checkbox"
              checked={behaviour ? choice.value(behaviour) : false}
              disabled={!behaviour || why !== null || saving !== null}
              aria-describedby={note ? `${field}-note` : undefined}
              onChange={(event) => void change(choice.setting, event.target.checked)}
            />
            <label htmlFor={field}>{choice.label}</label>
            {note && (
              <p className="settings-hint settings-choice-note" id={`${field}-note`}>
                {note}
              </p>
            )}
          </div>
        );
      })}
      {failed && (
        <p className="settings-error" role="alert">
          {t.behaviourSaveFailed}
        </p>
      )}
      {stored.state !== 'known' && (
        <p className="settings-hint" role="status">
          {stored.state === 'reading' ? t.behaviourReading : t.behaviourUnknown}
        </p>
      )}
    </section>
  );
}
