import { useQuery } from 'convex/react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';

import { useAccount } from '../../backend/account';
import { useBackendOff } from '../../backend/backendOff';
import { isAvailable, isDevPreview } from '../../catalogue/availability';
import { useDevTester } from '../../catalogue/devTester';
import { useFavorites } from '../../catalogue/favorites';
import { findProgram, type ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';
import { RegionBoundary } from '../shell/RegionBoundary';
import { ActionRow } from './ActionRow';
import { DownloadControls } from './DownloadControls';
import { Hero } from './Hero';
import { getPublicLatest } from './installTarget';
import { MoreMenu } from './MoreMenu';
import { NotesDialog } from './NotesDialog';
import { LaunchOptionsPanel } from './LaunchOptionsPanel';
import { PatchPanel } from './PatchPanel';
import { PlaytimeLine } from './PlaytimeLine';
import { ProgressStrip } from './ProgressStrip';
import { formatSize } from './sizes';
import { statusText } from './statusText';
import { UninstallDialog } from './UninstallDialog';
import { downloading, useDownloadControls } from './useDownloadControls';
import { useInstallInfo } from './useInstallInfo';
import { useInstalledVersion } from './useInstalledVersion';
import { useInstallProgress } from './useInstallProgress';
import { useProgramAction } from './useProgramAction';
import './program.css';

function ProgramView({ program }: { program: ProgramRecord }) {
  const { slug } = program;
  const { backendAuthenticated } = useAccount();
  const devTester = useDevTester(backendAuthenticated);
  const available = isAvailable(program, devTester);
  const live = program.status === 'live';
  // Without the backend the page knows of no release.
  const backendOff = useBackendOff();
  const subscribed = useQuery(getPublicLatest, live && !backendOff ? { productSlug: slug } : 'skip');
  const latest = backendOff ? null : subscribed;
  const favorite = useFavorites().includes(slug);
  const [installedVersion, setInstalledVersion] = useInstalledVersion(slug);
  const [progress, setProgress] = useInstallProgress(slug);
  const { busy, error, press, repair, uninstall } = useProgramAction(slug, {
    setInstalledVersion,
    clearProgress: () => setProgress(null),
  });
  const actionButton = useRef<HTMLButtonElement>(null);
  const [focusAction, setFocusAction] = useState(false);
  const download = useDownloadControls(slug, progress, () => {
    // Nothing may follow a cancel; the strip goes at once, not when the install's answer arrives.
    setProgress(null);
    setFocusAction(true);
  });
  // The Cancel button is gone with the strip: focus moves on to the action
  // button once it can be pressed again, unless the user has moved it elsewhere.
  useEffect(() => {
    if (!focusAction || busy !== null) return;
    setFocusAction(false);
    if (document.activeElement === null || document.activeElement === document.body) actionButton.current?.focus();
  }, [focusAction, busy]);
  const [notesOpen, setNotesOpen] = useState(false);
  const [confirmUninstall, setConfirmUninstall] = useState(false);
  const info = useInstallInfo(slug, busy === null);
  const size = info ? formatSize(info.sizeBytes) : null;
  // Recorded but not startable: the files were damaged or deleted by hand.
  const broken = info !== null && !info.entrypointPresent && busy === null;

  const status = statusText({ available, error, installedVersion, latestVersion: latest?.version ?? null, backendOff });
  const openFolder = () =>
    invoke('open_install_folder', { slug }).catch((failure) =>
      logFailure('opening the install folder failed:', failure),
    );
  const [shortcutNote, setShortcutNote] = useState<'created' | 'failed' | null>(null);
  const createShortcut = () => {
    setShortcutNote(null);
    invoke('create_desktop_shortcut', { slug, name: program.name }).then(
      () => setShortcutNote('created'),
      (failure) => {
        logFailure('creating the desktop shortcut failed:', failure);
        setShortcutNote('failed');
      },
    );
  };

  return (
    <div className="program" style={{ '--accent': program.accent } as CSSProperties}>
      <Hero program={program} devPreview={isDevPreview(program, devTester)} available={available}>
        <ActionRow
          program={program}
          state={{ available, busy, installedVersion }}
          favorite={favorite}
          onPress={press}
          buttonRef={actionButton}
          menu={
            info && (
              <MoreMenu
                disabled={busy !== null}
                items={[
                  { label: texts.program.uninstallItem, onSelect: () => setConfirmUninstall(true) },
                  { label: texts.program.repair, onSelect: repair },
                  { label: texts.program.openFolder, onSelect: openFolder },
                  { label: texts.program.shortcutItem, onSelect: createShortcut },
                ]}
              />
            )
          }
        />
        {progress ? (
          <ProgressStrip progress={progress} busy={busy} paused={download.paused} />
        ) : (
          status && <p className={`status-line${available && error ? ' is-error' : ''}`}>{status}</p>
        )}
        {downloading(progress) && (
          <DownloadControls
            paused={download.paused}
            cancelling={download.cancelling}
            onToggle={download.toggle}
            onCancel={download.cancel}
          />
        )}
        {!progress && broken && (
          <div className="repair-offer">
            <p className="status-line is-error">{texts.program.filesMissing}</p>
            <button className="btn btn-quiet" onClick={repair}>
              {texts.program.repair}
            </button>
          </div>
        )}
        {!progress && info?.entrypointPresent && installedVersion && size && (
          <p className="size-line">{texts.program.installedSize(size)}</p>
        )}
        {info && <PlaytimeLine slug={slug} />}
        {shortcutNote && (
          <p className={`note-line${shortcutNote === 'failed' ? ' is-error' : ''}`} role="status">
            {shortcutNote === 'created' ? texts.program.shortcutCreated : texts.program.shortcutFailed}
          </p>
        )}
      </Hero>
      <div className="program-body">
        <section className="panel is-about" aria-label={texts.program.aboutHeading}>
          <header className="panel-head">
            <h2>{texts.program.aboutHeading}</h2>
          </header>
          <p className="panel-text is-clamped">{program.description}</p>
        </section>
        <PatchPanel live={live} latest={latest} onReadMore={() => setNotesOpen(true)} />
        {info?.entrypointPresent && <LaunchOptionsPanel slug={slug} />}
      </div>
      {notesOpen && latest && (
        <NotesDialog latest={latest} accent={program.accent} onClose={() => setNotesOpen(false)} />
      )}
      {confirmUninstall && size && (
        <UninstallDialog
          name={program.name}
          size={size}
          onConfirm={uninstall}
          onClose={() => setConfirmUninstall(false)}
        />
      )}
    </div>
  );
}

/** The page of one catalogue program; an unknown slug shows nothing. */
export function ProgramPage({ slug }: { slug: string }) {
  const program = findProgram(slug);
  return program ? (
    <RegionBoundary region="program">
      <ProgramView program={program} />
    </RegionBoundary>
  ) : null;
}
