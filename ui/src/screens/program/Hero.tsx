import type { ReactNode } from 'react';

import type { ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';

interface HeroProps {
  program: ProgramRecord;
  devPreview: boolean;
  available: boolean;
  children: ReactNode;
}

export function Hero({ program, devPreview, available, children }: HeroProps) {
  return (
    <div className="hero">
      <img className="hero-image" src={program.hero} alt="" draggable={false} />
      <div className="hero-shade" />
      <div className="hero-content">
        <div className="hero-eyebrow">
          <span>{program.kind === 'tool' ? 'Tool' : 'Game'}</span>
          <span className="hero-slash">/</span>
          <span>{program.genre}</span>
        </div>
        <h1 className="hero-title">{program.name}</h1>
        <p className="hero-tagline">{program.tagline}</p>
        <div className="hero-pills">
          {devPreview && <span className="pill is-dev">{texts.program.badgeDev}</span>}
          {!available && <span className="pill">{texts.program.badgeSoon}</span>}
          <span className="pill">{program.genre}</span>
        </div>
        {children}
      </div>
    </div>
  );
}
